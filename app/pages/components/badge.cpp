/*
 * A plain-text label that hugs its text; the style sheet picks its background by the `tone`
 * property set in the constructor.
 */
#include "pages/components/badge.h"

Badge::Badge(const QString& text, Tone tone, QWidget* parent) : QLabel(text, parent), _tone(tone) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setMinimumSize(20, 20);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setProperty("tone", toneName(tone));
}

void Badge::setTone(Tone tone) {
    _tone = tone;
    ::setTone(this, tone);
}
