/*
 * Checks how "@name" placeholders in style-sheet text become CSS colours, that the application's
 * sheet has none left over, and that the pen colours keep fixed values.
 */
#include "pages/components/palette.h"

#include <gtest/gtest.h>

#include "pages/components/app_style.h"

namespace palette_test {

// An opaque swatch comes out as #rrggbb and a translucent one as rgba() with its alpha, 150 here;
// an unknown name such as @nope stays in the text as written.
TEST(PaletteTest, NamesInASheetBecomeTheirColours) {
    EXPECT_EQ(
        withPalette(QStringLiteral("a { color: @text; border-color: @onFillLine; } b { color: @nope; }")),
        QStringLiteral("a { color: #18181b; border-color: rgba(255, 255, 255, 150); } b { color: @nope; }"));
    EXPECT_EQ(swatchCss(Swatch::error), QStringLiteral("#dc2626"));
}

TEST(PaletteTest, TheStyleSheetNamesOnlySwatchesThatExist) {
    const QString sheet = appStyleSheet();
    EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << sheet.toStdString();
}

TEST(PaletteTest, ThePenColoursKeepTheirStoredValues) {
    // Rich-text documents store these values, so they must not drift with the kit's look.
    QStringList names;
    // QColor::name() gives #rrggbb without alpha, so the comparison covers the colours and their
    // order.
    for (const QColor& c : penColours()) names << c.name();
    EXPECT_EQ(names, (QStringList{"#000000", "#dc2626", "#16a34a", "#2563eb", "#ca8a04", "#9333ea"}));
}

}  // namespace palette_test
