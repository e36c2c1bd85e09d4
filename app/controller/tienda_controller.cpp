/*
 * Keeps the store record for the screens behind one shared controller, either by running its query
 * or by handing over a record that `refresh()` has just read.
 */
#include "controller/tienda_controller.h"

#include "service/database/database.h"
#include "utils/logger.h"

TiendaController::TiendaController()
    : tienda([this] {
          // The outer optional tells whether a record is waiting, the inner one whether a store
          // exists, so a published "no store" also spares the query. The exchange empties the
          // slot, and the next run queries again.
          if (_published) return ready(*std::exchange(_published, std::nullopt));
          return fetchTienda();
      }) {}

QCoro::Task<std::optional<TiendaModel>> TiendaController::fetchTienda() {
    co_return co_await Database().obtenerTienda();
}

QCoro::Task<std::optional<TiendaModel>> TiendaController::ready(std::optional<TiendaModel> value) {
    co_return value;
}

QCoro::Task<void> TiendaController::refresh() {
    std::optional<TiendaModel> current = co_await Database().obtenerTienda();
    // The run that takes it completes at once: no turn of the event loop sees `tienda` loading.
    _published = std::move(current);
    tienda.refresh();
}

TiendaController& tiendaController() {
    static auto* c = new TiendaController;
    return *c;
}

namespace {

QCoro::Task<void> leerTiendaDeNuevo() {
    try {
        co_await tiendaController().refresh();
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer la tienda de nuevo"), errorText(e));
    }
}

}  // namespace

void refrescarTienda() {
    // Nobody awaits this task, so the coroutine has to catch its own failures.
    leerTiendaDeNuevo();
}
