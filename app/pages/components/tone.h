#pragma once

#include <QColor>
#include <QString>

class QWidget;

// The colour meaning shared by toasts, snack bars and badges: green for a success, red for a
// failure, blue for information, orange for what is kept for later (a sale stored locally).
enum class Tone { neutral, success, error, info, warning };

// "neutral", "success", "error", "info", "warning": the `tone` property the style sheet selects on.
QString toneName(Tone tone);

// The fill colour of the tone; text on it is white.
QColor toneColor(Tone tone);

// A style sheet that writes text in the tone's colour ("color: #dc2626;"), for a label that
// stands on the page's own background.
QString toneTextStyle(Tone tone);
// A style sheet for a control filled with the tone's colour, its text white.
QString toneFillStyle(Tone tone);
// The kit's colour for secondary text (captions, details) and its style sheet.
QColor mutedTextColor();
QString mutedTextStyle();
// Body text; text a step lighter than it and darker than the muted one (amounts under a line);
// faint text (disabled, an item not chosen).
QColor textColor();
QColor subtleTextColor();
QColor faintTextColor();
// Hairlines: borders and the dividers between rows.
QColor borderColor();
// The background of the chosen row of a list.
QColor selectedFillColor();

// Sets the `tone` property of `widget` and re-applies the style sheet, so the new colour shows.
void setTone(QWidget* widget, Tone tone);

// Re-applies the style sheet after a property it selects on has changed.
void repolish(QWidget* widget);
