#pragma once

#include <QColor>
#include <QList>
#include <QString>

// Every colour the screens show, named by what it is for. The style sheet is written with these
// names (`@text`, `@border`, ...) and widgets that paint or colour by hand ask for them here.
enum class Swatch {
    text,
    subtleText,
    mutedText,
    faintText,
    neutral,
    surface,
    altSurface,
    background,
    border,
    selectedFill,
    primary,
    primaryHover,
    secondary,
    secondaryHover,
    onFill,
    onPrimary,
    onFillLine,
    onFillHover,
    scrim,
    success,
    error,
    info,
    warning,
    errorFaint,
    errorWash,
    errorWashBorder,
    warningWash,
    warningWashBorder,
    chartLow,
    chartHigh,
    ink,
    ochre,
    violet,
};

QColor swatch(Swatch which);

// The colour as a style sheet writes it: "#rrggbb", or "rgba(r, g, b, a)" when it is see-through.
QString swatchCss(Swatch which);

// `sheet` with every `@name` of a swatch replaced by its colour.
QString withPalette(QString sheet);

// The colours the rich-text editor offers for text and highlight, in menu order.
QList<QColor> penColours();
