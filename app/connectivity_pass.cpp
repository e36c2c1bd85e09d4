#include "connectivity_pass.h"

#include <QPointer>
#include <vector>

#include "connectivity_watch.h"
#include "invoice/provider/venta_sincro.h"
#include "model/venta_model.h"
#include "service/api/cliente_sincro.h"
#include "service/api/producto_sincro.h"
#include "service/database.h"
#include "utils/logger.h"
#include "utils/online_flag.h"

struct ConnectivityPass::State {
    Hooks hooks;
    QPointer<ConnectivityPass> owner;
    bool running = false;
    bool again = false;
    int finished = 0;
};

ConnectivityPass::Hooks ConnectivityPass::defaultHooks() {
    Hooks hooks;
    hooks.reachable = [] { return internetReachable(); };
    hooks.enviarVenta = [](VentaModel venta) { return VentaSincro::procesarVenta(std::move(venta)); };
    hooks.enviarCliente = [](ClienteModel cliente) {
        return ClienteSincro::procesarCliente(std::move(cliente));
    };
    hooks.enviarProducto = [](ProductoModel producto) {
        return ProductoSincro::procesarProducto(std::move(producto));
    };
    return hooks;
}

ConnectivityPass::ConnectivityPass(Hooks hooks, QObject* parent)
    : QObject(parent), _state(std::make_shared<State>()) {
    _state->hooks = std::move(hooks);
    _state->owner = this;
}

ConnectivityPass::~ConnectivityPass() {
    // A pass under way runs to its end with its own copy of the steps; no further pass follows it.
    _state->owner = nullptr;
    _state->again = false;
}

bool ConnectivityPass::isRunning() const {
    return _state->running;
}

int ConnectivityPass::finishedPasses() const {
    return _state->finished;
}

void ConnectivityPass::notifyChange() {
    if (_state->running) {
        _state->again = true;
        return;
    }
    _state->running = true;
    runPasses(_state);
}

QCoro::Task<void> ConnectivityPass::runPasses(std::shared_ptr<State> state) {
    do {
        state->again = false;
        try {
            co_await runOnePass(state->hooks);
        } catch (const std::exception& e) {
            appLog().warning(QStringLiteral("La sincronización con el servidor se interrumpió"),
                             errorText(e));
        }
        ++state->finished;
        if (state->owner) emit state->owner->passFinished();
    } while (state->again && state->owner);
    state->running = false;
}

QCoro::Task<void> ConnectivityPass::runOnePass(Hooks hooks) {
    bool online = false;
    try {
        online = hooks.reachable ? co_await hooks.reachable() : false;
    } catch (...) {
        online = false;  // a check that fails in any way means offline
    }
    isDeviceConnected().set(online);
    appLog().fine(QStringLiteral("Conexión a internet: ") +
                  (online ? QStringLiteral("sí") : QStringLiteral("no")));
    if (!online) co_return;

    // Each list is read when its stage begins; a failed read ends the pass (the next change retries).
    // A failure of one record is logged and the pass goes on with the next.
    if (hooks.enviarVenta) {
        const std::vector<VentaModel> ventas = co_await Database().obtenerVentasNoSincronizadas();
        for (const VentaModel& venta : ventas) {
            try {
                co_await hooks.enviarVenta(venta);
            } catch (const std::exception& e) {
                appLog().warning("No se pudo enviar la venta " + QString::number(venta.id.value_or(0)),
                                 errorText(e));
            }
        }
    }
    if (hooks.enviarCliente) {
        const std::vector<ClienteModel> clientes = co_await Database().obtenerClientesNoSincronizados();
        for (const ClienteModel& cliente : clientes) {
            try {
                co_await hooks.enviarCliente(cliente);
            } catch (const std::exception& e) {
                appLog().warning("No se pudo enviar el cliente " + QString::number(cliente.id.value_or(0)),
                                 errorText(e));
            }
        }
    }
    if (hooks.enviarProducto) {
        const std::vector<ProductoModel> productos = co_await Database().obtenerProductosNoSincronizados();
        for (const ProductoModel& producto : productos) {
            try {
                co_await hooks.enviarProducto(producto);
            } catch (const std::exception& e) {
                appLog().warning("No se pudo enviar el producto " + QString::number(producto.id.value_or(0)),
                                 errorText(e));
            }
        }
    }
}
