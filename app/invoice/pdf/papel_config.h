#pragma once

#include <QMarginsF>
#include <QSizeF>
#include <functional>

// One page of the PDF invoice: its size and its own margins, in points.
struct PageFormat {
    QSizeF size;
    QMarginsF margins;
    // A roll of paper: the page is cut where the content ends, so `size` holds its width and the
    // longest page it may be (content beyond that goes on further pages).
    bool rollo = false;

    bool operator==(const PageFormat&) const = default;
};

// The paper layout of the PDF invoice. Lengths are in points; QMarginsF keeps them in the order
// left, top, right, bottom.
struct PapelConfig {
    // The page for an invoice of the given number of lines.
    std::function<PageFormat(int lineas)> formatoPagina;
    // The content margins inside the page.
    QMarginsF margenes;
    double fuenteBase = 7;
    double fuenteTitulo = 7;
    double fuenteEncabezado = 8;
    // Padding inside every table cell.
    QMarginsF margenCelda;

    static constexpr double kPointsPerMm = 72.0 / 25.4;
    // The longest page of a thermal roll: 200 inches, the most PDF readers take for one page.
    static constexpr double kRollMaxHeight = 14400;

    // A thermal roll `anchoMm` wide, one page as long as the invoice: no page margins; content
    // margins of `margenIzqMm` (kept within 0 to 15 mm) plus 4 points on the left, 8 on top and
    // bottom, 4 on the right; fonts of `fontSizeBase` (the issuer's header one point larger); cells
    // padded by 2 points.
    static PapelConfig termicaAncho(double anchoMm, double fontSizeBase = 7, double margenIzqMm = 0);
    // termicaAncho(56): the layout when none is chosen.
    static const PapelConfig& termica56mm();
};
