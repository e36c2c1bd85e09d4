#include "invoice/totales.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "model/producto_model.h"
#include "model/venta_model.h"
#include "utils/decimal_format.h"

TotalesLinea totalesLinea(double precioUnitario, double descuentoUnitario, int64_t cantidad,
                          double tasaItbms) {
    const double descuento = std::isnan(descuentoUnitario) ? 0.0 : descuentoUnitario;
    // Rounded as the document writes them (two decimals, half away from zero on the exact binary
    // value); the tax is that of the net as written.
    TotalesLinea t;
    t.neto = redondeadoACentavos((precioUnitario - descuento) * static_cast<double>(cantidad));
    t.itbms = redondeadoACentavos(tasaItbms * t.neto);
    t.total = redondeadoACentavos(t.neto + t.itbms);
    return t;
}

double redondeadoACentavos(double valor) {
    if (!std::isfinite(valor) || std::fabs(valor) >= 1e13) return valor;
    return double(centavos(valor)) / 100.0;
}

// Each sum rounded again: the sum of two amounts in whole cents is whole cents, and rounding keeps
// the double on them however many lines are added.
void TotalesDocumento::agregar(const TotalesLinea& linea, int64_t cantidad) {
    neto = redondeadoACentavos(neto + linea.neto);
    itbms = redondeadoACentavos(itbms + linea.itbms);
    unidades += cantidad;
    ++lineas;
}

double TotalesDocumento::total() const {
    return redondeadoACentavos(neto + itbms);
}

TotalesLinea totalesLinea(const ProductoModel& linea) {
    return totalesLinea(linea.precioUnitario, linea.descuentoUnitario, linea.cantidad,
                        linea.itbms.value_or(0.0));
}

TotalesDocumento totalesCarro(const std::vector<ProductoModel>& lineas) {
    TotalesDocumento t;
    for (const ProductoModel& linea : lineas) t.agregar(totalesLinea(linea), linea.cantidad);
    return t;
}

namespace {

// A line written with its own net and ITBMS (the last units of an invoice line on a credit note)
// takes them as they stand; their sum is still its total.
std::optional<TotalesLinea> importesEscritos(const ProductItemModel& linea) {
    if (!linea.netoLinea || !linea.itbmsLinea) return std::nullopt;
    TotalesLinea t;
    t.neto = redondeadoACentavos(*linea.netoLinea);
    t.itbms = redondeadoACentavos(*linea.itbmsLinea);
    t.total = redondeadoACentavos(t.neto + t.itbms);
    return t;
}

[[noreturn]] void faltaCampo(int64_t posicion, const char* campo) {
    throw std::runtime_error("La línea " + std::to_string(posicion) + " de la venta no tiene " + campo);
}

}  // namespace

TotalesLinea totalesLinea(const ProductItemModel& linea, int64_t posicion) {
    if (!linea.precioUnitario) faltaCampo(posicion, "precioUnitario");
    if (!linea.cantidad) faltaCampo(posicion, "cantidad");
    if (!linea.itbms) faltaCampo(posicion, "itbms");
    if (const std::optional<TotalesLinea> escritos = importesEscritos(linea)) return *escritos;
    return totalesLinea(*linea.precioUnitario, linea.descuentoUnitario.value_or(0.0), *linea.cantidad,
                        *linea.itbms);
}

TotalesDocumento totalesVenta(const std::vector<ProductItemModel>& lineas) {
    TotalesDocumento t;
    int64_t posicion = 0;
    for (const ProductItemModel& linea : lineas) {
        const TotalesLinea importes = totalesLinea(linea, ++posicion);
        t.agregar(importes, *linea.cantidad);
    }
    return t;
}

TotalesLinea totalesLineaNota(const ProductItemModel& linea) {
    if (const std::optional<TotalesLinea> escritos = importesEscritos(linea)) return *escritos;
    return totalesLinea(linea.precioUnitario.value_or(0.0), linea.descuentoUnitario.value_or(0.0),
                        linea.cantidad.value_or(0), linea.itbms.value_or(0.0));
}

TotalesDocumento totalesNota(const std::vector<ProductItemModel>& lineas) {
    TotalesDocumento t;
    for (const ProductItemModel& linea : lineas)
        t.agregar(totalesLineaNota(linea), linea.cantidad.value_or(0));
    return t;
}
