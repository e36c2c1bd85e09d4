/*
 * Looks for the first start tag with too many attributes in one left-to-right pass, building no
 * tree. Both public overloads run the same template, which reads bytes and UTF-16 text alike
 * through unit() and jumps over other markup with skipPast().
 */
#include "utils/xml_attribute_limit.h"

#include <string>

namespace {

// Through uchar, byte 0xC3 stays 0x00C3 even where char is signed; no byte of a multi-byte UTF-8
// character can match ASCII markup.
char16_t unit(QByteArrayView text, qsizetype i) {
    return char16_t(uchar(text[i]));
}
char16_t unit(QStringView text, qsizetype i) {
    return text[i].unicode();
}

template <typename View>
bool startsWithAt(View text, qsizetype at, const char* what) {
    for (qsizetype i = 0; what[i]; ++i)
        if (at + i >= text.size() || unit(text, at + i) != char16_t(what[i])) return false;
    return true;
}

// The position just past the first `end` at or after `from`, or the text's end.
template <typename View>
qsizetype skipPast(View text, qsizetype from, const char* end) {
    for (qsizetype i = from; i < text.size(); ++i)
        if (startsWithAt(text, i, end)) return i + qsizetype(std::char_traits<char>::length(end));
    return text.size();
}

template <typename View>
std::optional<qsizetype> overAttributes(View text, int max) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (unit(text, i) != u'<') {
            ++i;
            continue;
        }
        if (startsWithAt(text, i, "<!--")) {
            // Searching past the opening dashes keeps "<!-->" from closing itself with them.
            i = skipPast(text, i + 4, "-->");
            continue;
        }
        if (startsWithAt(text, i, "<![CDATA[")) {
            i = skipPast(text, i + 9, "]]>");
            continue;
        }
        if (startsWithAt(text, i, "<?")) {
            i = skipPast(text, i + 2, "?>");
            continue;
        }
        // Tested after comments and CDATA, which also begin with "<!" but may hold ">" inside.
        if (startsWithAt(text, i, "<!") || startsWithAt(text, i, "</")) {
            i = skipPast(text, i + 2, ">");
            continue;
        }
        // A start tag: count "=" outside quoted values up to its ">".
        const qsizetype start = i;
        int attributes = 0;
        char16_t quote = 0;
        for (++i; i < n; ++i) {
            const char16_t c = unit(text, i);
            // Only the same quote character ends a value, so a="x>y=1" counts one attribute and
            // leaves the tag open.
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'=') {
                // With max 2, the third "=" returns at once; exactly max passes.
                if (++attributes > max) return start;
            } else if (c == u'>') {
                ++i;
                break;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<qsizetype> xmlElementOverAttributes(QByteArrayView utf8, int max) {
    return overAttributes(utf8, max);
}

std::optional<qsizetype> xmlElementOverAttributes(QStringView text, int max) {
    return overAttributes(text, max);
}
