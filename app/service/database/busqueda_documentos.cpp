/*
 * The mode only decides which argument carries the query; the other goes as nullopt, leaving that
 * filter out.
 */
#include "service/database/busqueda_documentos.h"

#include "service/database/database.h"

QCoro::Task<BusquedaVentas> buscarDocumentos(VentaSearchMode mode, QString query) {
    if (mode == VentaSearchMode::numeroFactura)
        co_return co_await Database().buscarVentas(query, std::nullopt);
    co_return co_await Database().buscarVentas(std::nullopt, query);
}
