/*
 * Turns a tone into its property name, its palette colour and style sheet fragments. setTone()
 * joins this to a widget: it stores the name as a property, then repolish() makes the style sheet
 * select again.
 */
#include "pages/components/tone.h"

#include <QStyle>
#include <QWidget>

#include "pages/components/palette.h"

QString toneName(Tone tone) {
    switch (tone) {
        case Tone::success:
            return QStringLiteral("success");
        case Tone::error:
            return QStringLiteral("error");
        case Tone::info:
            return QStringLiteral("info");
        case Tone::warning:
            return QStringLiteral("warning");
        // Neutral leaves the switch for the return below, which also serves a value outside the
        // enum. With no default case, compilers can warn when a new tone is not handled.
        case Tone::neutral:
            break;
    }
    return QStringLiteral("neutral");
}

QColor toneColor(Tone tone) {
    switch (tone) {
        case Tone::success:
            return swatch(Swatch::success);
        case Tone::error:
            return swatch(Swatch::error);
        case Tone::info:
            return swatch(Swatch::info);
        case Tone::warning:
            return swatch(Swatch::warning);
        case Tone::neutral:
            break;
    }
    return swatch(Swatch::neutral);
}

QString toneTextStyle(Tone tone) {
    // QColor::name() gives the "#rrggbb" form, without alpha.
    return QStringLiteral("color: %1;").arg(toneColor(tone).name());
}

QString toneFillStyle(Tone tone) {
    return QStringLiteral("background: %1; color: %2;")
        .arg(toneColor(tone).name(), swatchCss(Swatch::onFill));
}

QString mutedTextStyle() {
    return QStringLiteral("color: %1;").arg(swatchCss(Swatch::mutedText));
}

void setTone(QWidget* widget, Tone tone) {
    widget->setProperty("tone", toneName(tone));
    repolish(widget);
}

void repolish(QWidget* widget) {
    // Qt does not evaluate property selectors again when a property changes; removing and applying
    // the style does that.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
