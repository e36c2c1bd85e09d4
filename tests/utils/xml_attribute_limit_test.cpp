/*
 * Checks which parts of an XML text xmlElementOverAttributes counts as attributes and what it
 * returns once an element passes the limit. The table's texts go through both overloads, UTF-16
 * and UTF-8, which must agree. Those texts are plain ASCII, so a position is the same number in
 * either encoding.
 */
#include <gtest/gtest.h>

#include <QString>

#include "utils/xml_attribute_limit.h"

namespace xml_attribute_limit_test {

// The index keeps the names distinct: two attributes give k0="v" k1="v".
QString elementWith(int attributes, const QString& value = QStringLiteral("v")) {
    QString xml = QStringLiteral("<a");
    for (int i = 0; i < attributes; ++i) xml += QStringLiteral(" k%1=\"%2\"").arg(i).arg(value);
    return xml + QStringLiteral("/>");
}

TEST(XmlAttributeLimit, CountsTheAttributesOfEachStartTagOnly) {
    const struct {
        const char* what;
        QString xml;
        // Offset of the offending element's opening bracket, or nothing when no element is over.
        // The 3 in the second case is the length of the "r" start tag in front, not the limit.
        std::optional<qsizetype> over;
    } cases[] = {
        {"at the limit", elementWith(3), std::nullopt},
        {"one over", QStringLiteral("<r>") + elementWith(4) + QStringLiteral("</r>"), 3},
        {"= inside quoted values", elementWith(3, QStringLiteral("a=b='c'=")), std::nullopt},
        {"single quotes", QStringLiteral("<a x='1=2' y='=' z=\"'\"/>"), std::nullopt},
        {"comments, CDATA, instructions and text",
         QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><r><!-- a=1 b=2 c=3 d=4 -->"
             "<![CDATA[<x a=1 b=2 c=3 d=4>]]>a=b=c=d=e</r>"),
         std::nullopt},
        {"each element counted apart", QStringLiteral("<a x=\"1\" y=\"2\"><b x=\"1\" y=\"2\" z=\"3\"/></a>"),
         std::nullopt},
        {"an end tag counts nothing", QStringLiteral("<a></a x=1 y=2 z=3 w=4>"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(xmlElementOverAttributes(QStringView(c.xml), 3), c.over);
        EXPECT_EQ(xmlElementOverAttributes(QByteArrayView(c.xml.toUtf8()), 3), c.over);
    }
}

TEST(XmlAttributeLimit, TwoHundredThousandAttributesAreFoundInOnePass) {
    const QString xml = elementWith(200'000);
    EXPECT_EQ(xmlElementOverAttributes(QStringView(xml)), 0);
    EXPECT_EQ(xmlElementOverAttributes(QByteArrayView(xml.toUtf8())), 0);
    // An element with exactly kXmlMaxAttributesPerElement attributes passes when no limit is
    // given, so the bound is inclusive.
    EXPECT_EQ(xmlElementOverAttributes(QStringView(elementWith(kXmlMaxAttributesPerElement))), std::nullopt);
}

}  // namespace xml_attribute_limit_test
