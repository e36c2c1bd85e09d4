/*
 * Answers two layout questions for a screen, reading Qt's current state on each call: whether its
 * window is narrow and whether its colours are dark.
 */
#include "pages/components/media_query.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>
#include <QWidget>
#include <cmath>
#include <limits>

double MediaQueryValues::width(const QWidget* context) {
    if (context == nullptr) return std::numeric_limits<double>::quiet_NaN();
    // Measures the top-level window, so a narrow panel in a wide window is not mobile.
    return double(context->window()->width());
}

bool MediaQueryValues::isMobile(const QWidget* context) {
    return isMobile(width(context));
}

// A NaN compares false, so it is never mobile.
bool MediaQueryValues::isMobile(double width) {
    return width <= 450.0;
}

bool DarkMode::isDarkMode(const QWidget* context) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (const QStyleHints* hints = QGuiApplication::styleHints()) {
        if (hints->colorScheme() != Qt::ColorScheme::Unknown)
            return hints->colorScheme() == Qt::ColorScheme::Dark;
    }
#endif
    const QPalette palette = context != nullptr ? context->palette() : QGuiApplication::palette();
    // Equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}
