/*
 * Converts the print settings between field text and numbers and words the message for a bad
 * entry. The validators judge the number given by the same reader that is used for saving, so a
 * text cannot pass under one reading and be stored under another.
 */
#include "controller/store_print_fields.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace store_print {
namespace {

std::optional<double> leer(const QString& trimmed) {
    bool ok = false;
    const double v = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString validar(const QString& text, std::optional<double> value, double min, double max) {
    if (text.trimmed().isEmpty()) return {};
    if (!value) return QStringLiteral("Debe ser un número");
    if (*value < min || *value > max)
        return QStringLiteral("Debe estar entre %1 y %2").arg(QString::number(min), QString::number(max));
    return {};
}

}  // namespace

std::optional<double> leerNumero(const QString& text) {
    return leer(text.trimmed());
}

QString validarAncho(const QString& text) {
    return validar(text, leerNumero(text), 20, 200);
}

QString validarLetra(const QString& text) {
    return validar(text, leerNumero(text), 3, 15);
}

QString validarMargen(const QString& text) {
    return validar(text, parseMargen(text), 0, 15);
}

std::optional<double> parseMargen(const QString& text) {
    QString t = text.trimmed();
    // "2,5" reads as 2.5, while "1,234.5" becomes "1.234.5" and does not read.
    t.replace(u',', u'.');
    return leer(t);
}

std::optional<double> margenIzqGuardar(const QString& text) {
    const std::optional<double> v = parseMargen(text);
    if (!v) return std::nullopt;
    // 18 is stored as 15 and -2 as 0, even if the caller has not run validarMargen.
    return std::clamp(*v, 0.0, 15.0);
}

QString fmtMargen(std::optional<double> margen) {
    if (!margen) return {};
    if (*margen == std::trunc(*margen)) return QString::number(static_cast<qint64>(*margen));
    return QString::number(*margen, 'g', QLocale::FloatingPointShortest);
}

QString fmtEntero(std::optional<double> value) {
    if (!value) return {};
    return QString::number(*value, 'f', 0);
}

bool impresionConError(const QString& ancho, const QString& letra, const QString& margen) {
    return !validarAncho(ancho).isEmpty() || !validarLetra(letra).isEmpty() ||
           !validarMargen(margen).isEmpty();
}

}  // namespace store_print
