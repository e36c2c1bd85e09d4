/*
 * Keeps a credit note's draft in two lists: leer fills both with what the invoice has left to
 * credit, and agregar, quitar and cambiarCantidad then change the chosen lines alone. Amounts are
 * not stored: each call works them out from lineasEmitidas, so they follow the last edit. Until
 * leer has supplied the invoice, both lists are empty.
 */
#include "controller/credit_note_draft.h"

#include <algorithm>

#include "invoice/nota_credito_limites.h"
#include "invoice/totales.h"
#include "service/storage/sqlite_contains.h"
#include "utils/logger.h"

namespace {

// A line's product, as the credit-note bounds tell products apart.
bool mismoProducto(const ProductItemModel& a, const ProductItemModel& b) {
    // One id is enough to decide: a line with an id never matches one without, even under the same
    // code. Codes are compared only when neither line has an id.
    if (a.id || b.id) return a.id == b.id;
    return a.codigoPrincipal == b.codigoPrincipal;
}

}  // namespace

NotaCreditoEnEdicion::NotaCreditoEnEdicion() = default;

QCoro::Task<std::optional<NotaCreditoEnEdicion>> NotaCreditoEnEdicion::leer(int64_t facturaId) {
    std::optional<Acreditado> guardada;
    try {
        QCoro::Task<std::optional<Acreditado>> leyendo = acreditado(facturaId);
        guardada = co_await std::move(leyendo);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo leer la factura de la nota de credito"), errorText(e));
    }
    // Empty both when the invoice is not stored and when the read threw above.
    if (!guardada) co_return std::nullopt;
    NotaCreditoEnEdicion nota;
    // The remaining lines are taken before the move below empties guardada. Copies of the note
    // then share the one constant Acreditado.
    nota._restantes = lineasRestantes(*guardada);
    nota._lineas = nota._restantes;
    nota._acreditado = std::make_shared<const Acreditado>(std::move(*guardada));
    co_return nota;
}

std::vector<ProductItemModel> NotaCreditoEnEdicion::lineasEmitidas() const {
    // While loading there is no invoice to adjust the lines against.
    if (!_acreditado) return _lineas;
    return lineasAjustadas(*_acreditado, _lineas);
}

NotaCreditoEnEdicion::Importes NotaCreditoEnEdicion::importes() const {
    const TotalesDocumento t = totalesNota(lineasEmitidas());
    return {t.neto, t.itbms, t.total()};
}

std::vector<NotaCreditoEnEdicion::Importes> NotaCreditoEnEdicion::importesPorLinea() const {
    std::vector<Importes> importes;
    for (const ProductItemModel& linea : lineasEmitidas()) {
        const TotalesLinea t = totalesLineaNota(linea);
        importes.push_back({t.neto, t.itbms, t.total});
    }
    return importes;
}

std::vector<ProductItemModel> NotaCreditoEnEdicion::coincidencias(const QString& texto) const {
    const QString buscado = foldedForSearch(texto.trimmed());
    std::vector<ProductItemModel> coinciden;
    // Every text contains the empty one, so without this return a blank search would list every
    // line.
    if (buscado.isEmpty()) return coinciden;
    for (const ProductItemModel& linea : _restantes) {
        if (foldedForSearch(linea.descripcion.value_or(QString())).contains(buscado) ||
            foldedForSearch(linea.codigoPrincipal.value_or(QString())).contains(buscado))
            coinciden.push_back(linea);
    }
    return coinciden;
}

bool NotaCreditoEnEdicion::agregar(const ProductItemModel& restante) {
    // Price and rate count as well as the product: one product invoiced at 2.00 and at 1.50 is two
    // lines, and the new line must take the right one's values.
    const auto deLaFactura =
        std::find_if(_restantes.begin(), _restantes.end(), [&](const ProductItemModel& l) {
            return mismoProducto(l, restante) && l.precioUnitario == restante.precioUnitario &&
                   l.itbms == restante.itbms;
        });
    if (deLaFactura == _restantes.end()) return false;
    ProductItemModel linea = *deLaFactura;
    linea.cantidad = 1;
    // The change is made on a copy, so a throw midway leaves _lineas as it was. References taken
    // from lineas() before do not survive the replacement.
    std::vector<ProductItemModel> copia = _lineas;
    copia.push_back(std::move(linea));
    _lineas = std::move(copia);
    return true;
}

bool NotaCreditoEnEdicion::quitar(int posicion) {
    if (posicion < 0 || posicion >= int(_lineas.size())) return false;
    std::vector<ProductItemModel> copia = _lineas;
    copia.erase(copia.begin() + posicion);
    _lineas = std::move(copia);
    return true;
}

bool NotaCreditoEnEdicion::cambiarCantidad(int posicion, const QString& texto) {
    if (posicion < 0 || posicion >= int(_lineas.size())) return false;
    bool ok = false;
    // Spaces around the number are dropped, so " 3 " gives 3; "2.5", "0", "-1", an empty text and
    // a number too large for the type are all refused.
    const qlonglong cantidad = texto.trimmed().toLongLong(&ok);
    if (!ok || cantidad <= 0) return false;
    _lineas[size_t(posicion)].cantidad = cantidad;
    return true;
}
