/*
 * Builds the paper layout of a thermal receipt roll from its width, font size and left margin, and
 * holds one shared 56 mm layout, created on first use.
 */
#include "invoice/pdf/papel_config.h"

#include <algorithm>

PapelConfig PapelConfig::termicaAncho(double anchoMm, double fontSizeBase, double margenIzqMm) {
    // 56 mm gives 56 × 72 / 25.4, about 158.7 points.
    const PageFormat page{QSizeF(anchoMm * kPointsPerMm, kRollMaxHeight), QMarginsF(), true};
    PapelConfig config;
    config.formatoPagina = [page](int) { return page; };
    config.margenes = QMarginsF(std::clamp(margenIzqMm, 0.0, 15.0) * kPointsPerMm + 4, 8, 4, 8);
    config.fuenteBase = fontSizeBase;
    config.fuenteTitulo = fontSizeBase;
    config.fuenteEncabezado = fontSizeBase + 1;
    config.margenCelda = QMarginsF(2, 2, 2, 2);
    return config;
}

const PapelConfig& PapelConfig::termica56mm() {
    static const PapelConfig config = termicaAncho(56);
    return config;
}
