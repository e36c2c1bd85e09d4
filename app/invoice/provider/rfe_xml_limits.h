#pragma once

#include <QtGlobal>

// What the rFE reader (invoice/provider/rfe_xml_reader.h) takes at most. A signed document of a few thousand
// lines is some hundred thousand characters and nests a dozen levels deep, so anything far beyond is
// no rFE document; the reader refuses it with RfeParseError, and its time and memory stay linear in
// the size of what it reads.
inline constexpr qsizetype kRfeMaxDocumentChars = 8 * 1024 * 1024;
inline constexpr int kRfeMaxDepth = 64;
