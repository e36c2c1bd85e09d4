#include "pages/components/tone.h"

#include <QStyle>
#include <QWidget>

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
        case Tone::neutral:
            break;
    }
    return QStringLiteral("neutral");
}

QColor toneColor(Tone tone) {
    switch (tone) {
        case Tone::success:
            return QColor(0x16, 0xa3, 0x4a);
        case Tone::error:
            return QColor(0xdc, 0x26, 0x26);
        case Tone::info:
            return QColor(0x25, 0x63, 0xeb);
        case Tone::warning:
            return QColor(0xea, 0x58, 0x0c);
        case Tone::neutral:
            break;
    }
    return QColor(0x3f, 0x3f, 0x46);
}

QString toneTextStyle(Tone tone) {
    return QStringLiteral("color: %1;").arg(toneColor(tone).name());
}

QString toneFillStyle(Tone tone) {
    return QStringLiteral("background: %1; color: white;").arg(toneColor(tone).name());
}

QColor mutedTextColor() {
    return QColor(0x71, 0x71, 0x7a);
}

QString mutedTextStyle() {
    return QStringLiteral("color: %1;").arg(mutedTextColor().name());
}

QColor textColor() {
    return QColor(0x18, 0x18, 0x1b);
}

QColor subtleTextColor() {
    return QColor(0x52, 0x52, 0x5b);
}

QColor faintTextColor() {
    return QColor(0xa1, 0xa1, 0xaa);
}

QColor borderColor() {
    return QColor(0xe4, 0xe4, 0xe7);
}

QColor selectedFillColor() {
    return QColor(0xf4, 0xf4, 0xf5);
}

void setTone(QWidget* widget, Tone tone) {
    widget->setProperty("tone", toneName(tone));
    repolish(widget);
}

void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
