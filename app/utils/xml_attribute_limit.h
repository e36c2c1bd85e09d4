#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <optional>

// The XML reader checks the attributes of an element against each other in time that grows with the
// square of their number: 200,000 attributes on one element take over a minute. The documents read
// here (rFE documents, workbook parts) carry a handful per element, so a document is first scanned,
// in one pass, for an element with more than this many.
inline constexpr int kXmlMaxAttributesPerElement = 256;

// Where the first element with more than `max` attributes starts (its "<"), or none. A linear scan of
// the markup: comments, CDATA sections, processing instructions and declarations are passed over, and
// an attribute is counted by its "=" outside quoted values. The text need not be well formed; what
// the XML reader later refuses is its own matter.
std::optional<qsizetype> xmlElementOverAttributes(QByteArrayView utf8, int max = kXmlMaxAttributesPerElement);
std::optional<qsizetype> xmlElementOverAttributes(QStringView text, int max = kXmlMaxAttributesPerElement);
