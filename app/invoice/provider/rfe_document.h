#pragma once

#include <stdexcept>

// The rFE document's namespace, as the tax authority's published schema fixes it. The builder
// declares it and the reader matches against it, so both sides always agree.
inline constexpr char kRfeNamespace[] = "http://dgi-fep.mef.gob.pa";

// A value that has the wrong kind: an invoice request value that is absent or not a text where a
// number text is needed, or a signed document without dId.
class RfeTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An invoice request text that does not read as what its element needs (a number, a date).
class RfeFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A document that is not well-formed XML, or declares a DTD.
class RfeParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
