/*
 * Checks the width limit below which a layout counts as mobile, and the reading of dark mode from
 * a widget's palette. Widths are tested both as plain numbers and through a widget, whose window
 * is what gets measured.
 */
#include "pages/components/media_query.h"

#include <gtest/gtest.h>
#include <QWidget>

#include <cmath>
#include <limits>

namespace media_query_test {

TEST(MediaQueryValuesTest, MobileUpToWidth450) {
    struct Case {
        double width;
        bool mobile;
    };
    // The limit itself is included, and 450.5 shows that widths are not rounded down first. NaN,
    // the width of no widget, is not mobile.
    const Case cases[] = {
        {450.0, true},
        {450.5, false},
        {451.0, false},
        {0.0, true},
        {320.0, true},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(MediaQueryValues::isMobile(c.width), c.mobile) << c.width;
}

TEST(MediaQueryValuesTest, AsksTheWidgetsWindow) {
    QWidget window;
    window.resize(800, 600);
    auto* child = new QWidget(&window);
    child->resize(100, 100);
    // The child is only 100 wide and would be mobile by its own size; the window's 800 decides.
    EXPECT_EQ(MediaQueryValues::width(child), 800.0);
    EXPECT_FALSE(MediaQueryValues::isMobile(child));

    window.resize(450, 600);
    EXPECT_TRUE(MediaQueryValues::isMobile(child));

    EXPECT_TRUE(std::isnan(MediaQueryValues::width(nullptr)));
    EXPECT_FALSE(MediaQueryValues::isMobile(static_cast<const QWidget*>(nullptr)));
}

TEST(DarkModeTest, FollowsThePalette) {
    QWidget widget;
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, Qt::white);
    widget.setPalette(dark);
    EXPECT_TRUE(DarkMode::isDarkMode(&widget));

    QPalette light;
    light.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    light.setColor(QPalette::WindowText, Qt::black);
    widget.setPalette(light);
    EXPECT_FALSE(DarkMode::isDarkMode(&widget));
}

}  // namespace media_query_test
