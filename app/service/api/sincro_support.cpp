/*
 * Gives the synchronisers the stored shop's identification as company key, and separate API
 * clients that all share the single login service.
 */
#include "service/api/sincro_support.h"

#include "service/api/admin_auth_service.h"
#include "service/database.h"

namespace sincro {

QCoro::Task<QString> claveEmpresa() {
    const std::optional<TiendaModel> tienda = co_await Database().obtenerTienda();
    co_return tienda ? tienda->identificacion : QString();
}

std::unique_ptr<AdminApiClient> nuevoCliente() {
    return std::make_unique<AdminApiClient>(AdminAuthService::instance());
}

}  // namespace sincro
