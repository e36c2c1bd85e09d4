#pragma once

#include <QString>
#include <optional>

// The print settings of the store page: paper width and base font size (whole numbers) and the
// left margin (one decimal, "." or ","). An empty field stores nothing, so the invoice keeps its
// usual layout (56 mm paper, font 7).
namespace store_print {

// No message for an empty (trimmed) text; "Debe ser un número" when it does not read as a number;
// "Debe estar entre 20 y 200" outside those bounds.
QString validarAncho(const QString& text);
// As validarAncho, bounds 3 and 15.
QString validarLetra(const QString& text);
// As validarAncho, read with parseMargen, bounds 0 and 15.
QString validarMargen(const QString& text);
// The trimmed text with "," read as ".", or none when it does not read as a number.
std::optional<double> parseMargen(const QString& text);
// parseMargen limited to 0..15; none when it does not read.
std::optional<double> margenIzqGuardar(const QString& text);
// A stored margin as the field shows it: empty for none, 3 for 3.0, 2.5 for 2.5.
QString fmtMargen(std::optional<double> margen);
// A stored width or font size as the field shows it: without decimals, empty for none.
QString fmtEntero(std::optional<double> value);
// The trimmed text read as a number; none when empty or unreadable.
std::optional<double> leerNumero(const QString& text);
// Whether any of the three print fields gives a message.
bool impresionConError(const QString& ancho, const QString& letra, const QString& margen);

}  // namespace store_print
