#pragma once

#include <QColor>
#include <QString>

#include "pages/components/palette.h"

class QWidget;

// The colour meaning shared by toasts, snack bars and badges: green for a success, red for a
// failure, blue for information, orange for what is kept for later (a sale stored locally).
enum class Tone { neutral, success, error, info, warning };

// "neutral", "success", "error", "info", "warning": the `tone` property the style sheet selects on.
QString toneName(Tone tone);

// The fill colour of the tone; text on it is white.
QColor toneColor(Tone tone);

// A style sheet that writes text in the tone's colour ("color: " and its hex form), for a label that
// stands on the page's own background.
QString toneTextStyle(Tone tone);
// A style sheet for a control filled with the tone's colour, its text white.
QString toneFillStyle(Tone tone);
// The kit's colour for secondary text (captions, details) as a style sheet.
QString mutedTextStyle();

// Sets the `tone` property of `widget` and re-applies the style sheet, so the new colour shows.
void setTone(QWidget* widget, Tone tone);

// Re-applies the style sheet after a property it selects on has changed.
void repolish(QWidget* widget);
