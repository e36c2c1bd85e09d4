#include "connectivity_pass.h"

#include <QPointer>
#include <algorithm>
#include <vector>

#include "connectivity_watch.h"
#include "controller/asientos_pendientes.h"
#include "controller/auth_controller.h"
#include "invoice/provider/venta_sincro.h"
#include "model/venta_model.h"
#include "service/backend/api/cliente_sincro.h"
#include "service/backend/api/producto_sincro.h"
#include "service/database/database.h"
#include "service/database/unsent_records.h"
#include "utils/logger.h"
#include "utils/online_flag.h"

namespace {

// Records read per page of a stage.
constexpr int kPassPage = 100;

template <typename T>
using PageRead = QCoro::Task<std::vector<T>> (*)(int64_t after, int count);

// Sends every record that `read` gives, a page at a time in id order; a record whose send fails
// stays unsent for the next pass, and the walk goes on past it.
template <typename T>
QCoro::Task<void> sendInPages(PageRead<T> read, std::function<QCoro::Task<QString>(T)> send, QString what) {
    int64_t after = 0;
    for (;;) {
        QCoro::Task<std::vector<T>> reading = read(after, kPassPage);
        std::vector<T> page = co_await std::move(reading);
        const size_t read = page.size();
        for (T& record : page) {
            const int64_t id = record.id.value_or(0);
            after = std::max(after, id);
            try {
                // Handed over whole: the page is not needed afterwards.
                QCoro::Task<QString> sending = send(std::move(record));
                co_await std::move(sending);
            } catch (const std::exception& e) {
                appLog().warning("No se pudo enviar " + what + " " + QString::number(id), errorText(e));
            }
        }
        if (read < size_t(kPassPage)) co_return;
    }
}

}  // namespace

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
    hooks.asentarInciertos = []() -> QCoro::Task<void> {
        QCoro::Task<int> asentando = AsientosPendientes::asentarTodo(authController().usuarioEnSesion());
        co_await std::move(asentando);
    };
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

    // Each list is read a page at a time as its stage goes (memory stays flat whatever the backlog);
    // a failed read ends the pass (the next change retries). A failure of one record is logged and the
    // pass goes on with the next.
    // First what may already be the service's: a pending sale sent now takes its turn after them.
    if (hooks.asentarInciertos) {
        try {
            QCoro::Task<void> asentando = hooks.asentarInciertos();
            co_await std::move(asentando);
        } catch (const std::exception& e) {
            appLog().warning(QStringLiteral("No se pudieron asentar los envíos inciertos"), errorText(e));
        }
    }
    if (hooks.enviarVenta) {
        QCoro::Task<void> sales =
            sendInPages<VentaModel>(&unsent_records::ventas, hooks.enviarVenta, QStringLiteral("la venta"));
        co_await std::move(sales);
    }
    if (hooks.enviarCliente) {
        QCoro::Task<void> customers = sendInPages<ClienteModel>(
            &unsent_records::clientes, hooks.enviarCliente, QStringLiteral("el cliente"));
        co_await std::move(customers);
    }
    if (hooks.enviarProducto) {
        QCoro::Task<void> products = sendInPages<ProductoModel>(
            &unsent_records::productos, hooks.enviarProducto, QStringLiteral("el producto"));
        co_await std::move(products);
    }
}
