#pragma once

class QWidget;

// What a screen asks of the window it is shown in.
struct MediaQueryValues {
    // The logical width of the widget's window; NaN without a widget.
    static double width(const QWidget* context);
    // True when the window is 450 wide or less; a width that is not a number is not mobile.
    static bool isMobile(const QWidget* context);
    static bool isMobile(double width);
};

struct DarkMode {
    // True when the platform's colour scheme is dark: from the style hints where Qt reports one,
    // else from the palette (the widget's, or the application's without a widget), whose window
    // colour is then darker than its text.
    static bool isDarkMode(const QWidget* context);
};
