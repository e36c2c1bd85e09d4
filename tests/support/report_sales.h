#pragma once

// The documents that the dashboard and its lists count, as the tests of their figures store them.

#include <QDateTime>
#include <optional>

#include "model/venta_model.h"
#include "service/database/database.h"
#include "service/fiscal/estado_documento.h"
#include "support/test_env.h"

namespace kestrova::test {

// A document of `fecha` whose total is `total`, in the state `estado`, of the type `tipo` (none: an
// invoice).
inline VentaModel ventaDeReporte(QDateTime fecha, double total,
                                 int64_t estado = almacenado(EstadoDocumento::autorizada),
                                 std::optional<QString> tipo = std::nullopt) {
    VentaModel v;
    v.fechaCreacion = std::move(fecha);
    v.precioTotal = total;
    v.estado = estado;
    v.tipoDocumento = std::move(tipo);
    return v;
}

// The same document stored; its id.
inline int64_t guardarVentaDeReporte(QDateTime fecha, double total,
                                     int64_t estado = almacenado(EstadoDocumento::autorizada),
                                     std::optional<QString> tipo = std::nullopt) {
    return *run(Database().agregarVenta(ventaDeReporte(std::move(fecha), total, estado, std::move(tipo)))).id;
}

}  // namespace kestrova::test
