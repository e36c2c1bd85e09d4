/*
 * Turns cart events into changes of the CartService and of the published CartState, which hold
 * separate copies of the lines and must be kept in step. dispatch handles the start and the
 * payment itself and passes item events to aplicar, which works on a copy of the published lines,
 * tells the service, and publishes the copy as a new state. An exception on that path becomes the
 * failed state. The rest loads and stores the printer choice and has the product list read again
 * after stock changes. Coroutines that write members after a wait first check a shared flag that
 * the destructor clears.
 */
#include "controller/selling/selling_controller.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <type_traits>

#include "controller/producto_controller.h"
#include "service/database/database.h"
#include "utils/logger.h"

namespace {

// The first position whose line has the product's code; none when no line has it.
std::optional<std::size_t> posicionPorCodigo(const std::vector<ProductoModel>& items,
                                             const ProductoModel& p) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const ProductoModel& linea) {
        return linea.codigoPrincipal == p.codigoPrincipal;
    });
    if (found == items.end()) return std::nullopt;
    return static_cast<std::size_t>(found - items.begin());
}

// A line is replaced, never changed in place: the new one is a copy through the JSON form.
ProductoModel copiaCon(const ProductoModel& linea, const char* campo, const ordered_json& valor) {
    // The round trip through JSON can throw; the line passed in is untouched then, and the
    // exception travels up to dispatch.
    ordered_json json = linea.toJson();
    json[campo] = valor;
    return ProductoModel::fromJson(json);
}

}  // namespace

SellingController::SellingController()
    : _cartServicePropio(std::make_unique<CartService>()), cartService(*_cartServicePropio) {}

SellingController::SellingController(CartService& service) : cartService(service) {}

SellingController::~SellingController() {
    *_vivo = false;
}

QCoro::Task<void> SellingController::dispatch(CartEvent event) {
    if (std::holds_alternative<CartStarted>(event)) {
        co_await iniciar();
        co_return;
    }
    if (std::holds_alternative<CartPaid>(event)) {
        _carro.set(CartState::loading());
        // The service is emptied along with the published cart. A line left there at cantidad 3
        // would make the next sale's first add of that product come back as 4.
        cartService.clear();
        _carro.set(CartState::loaded(Cart{}));
        consumidorFinal.set(std::nullopt);
        co_return;
    }
    // A failed cart also drops item events, so only CartStarted or CartPaid brings it back to
    // loaded.
    if (!_carro.value().isLoaded()) co_return;
    try {
        const Cart actual = *_carro.value().cart;
        aplicar(event, actual);
    } catch (...) {
        _carro.set(CartState::failed(std::current_exception()));
    }
}

QCoro::Task<void> SellingController::iniciar() {
    const std::shared_ptr<bool> vivo = _vivo;
    _carro.set(CartState::loading());
    try {
        std::vector<ProductoModel> lineas = co_await cartService.loadProducts();
        if (!*vivo) co_return;
        _carro.set(CartState::loaded(Cart{std::move(lineas)}));
    } catch (...) {
        // Destroying a controller that owns its service also ends the pending load with an
        // exception. It arrives here with the flag already cleared, and `_carro` no longer exists.
        if (!*vivo) co_return;
        _carro.set(CartState::failed(std::current_exception()));
    }
}

void SellingController::aplicar(const CartEvent& event, const Cart& actual) {
    std::vector<ProductoModel> items = actual.items;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, CartItemAdded>) {
                // The position is looked up in the published lines, but the quantity comes from
                // the service's line. A product shown third with cantidad 1 is replaced in third
                // place by the returned line with cantidad 2, so the order on screen holds.
                const std::optional<std::size_t> donde = posicionPorCodigo(items, e.producto);
                ProductoModel linea = cartService.add(e.producto);
                if (donde)
                    items[*donde] = std::move(linea);
                else
                    items.push_back(std::move(linea));
            } else if constexpr (std::is_same_v<E, CartItemRemoved>) {
                cartService.remove(e.producto);
                // The same whole-product comparison as in the service, so both lists drop the line
                // under the same rule.
                const auto found = std::find(items.begin(), items.end(), e.producto);
                if (found != items.end()) items.erase(found);
            } else if constexpr (std::is_same_v<E, CartItemCantidadActualizada>) {
                const std::optional<std::size_t> donde = posicionPorCodigo(items, e.producto);
                // Leaves the visitor before the publishing step, so an update for a code not in
                // the cart sets no new state.
                if (!donde) return;
                // The new line is made before the service is told. If the copy throws, the service
                // still has its old line.
                items[*donde] = copiaCon(items[*donde], "cantidad", e.cantidad);
                cartService.updateCantidad(items[*donde]);
            } else if constexpr (std::is_same_v<E, CartItemItbmsActualizado>) {
                const std::optional<std::size_t> donde = posicionPorCodigo(items, e.producto);
                if (!donde) return;
                items[*donde] = copiaCon(items[*donde], "itbms", e.itbms);
                cartService.updateItbms(items[*donde]);
            } else if constexpr (std::is_same_v<E, CartItemDescripcionActualizada>) {
                const std::optional<std::size_t> donde = posicionPorCodigo(items, e.producto);
                if (!donde) return;
                items[*donde] = copiaCon(items[*donde], "descripcion", e.descripcion);
                cartService.updateDescripcion(items[*donde]);
            } else {
                return;  // CartStarted and CartPaid are applied by dispatch itself
            }
            _carro.set(CartState::loaded(Cart{std::move(items)}));
        },
        event);
}

QCoro::Task<void> SellingController::cargarImpresoraGuardada() {
    const std::shared_ptr<bool> vivo = _vivo;
    try {
        const std::optional<QString> guardada = co_await Database().obtenerImpresora();
        if (!*vivo || !guardada) co_return;
        const QString nombre = guardada->trimmed();
        if (!nombre.isEmpty()) impresora.set(nombre);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer la impresora guardada"), errorText(e));
    } catch (...) {
        appLog().warning(QStringLiteral("No se pudo leer la impresora guardada"));
    }
}

namespace {

// Takes the name by value because the caller's string may be gone by the time the write resumes.
QCoro::Task<void> guardarImpresoraEnSegundoPlano(QString nombre) {
    try {
        QCoro::Task<void> write = Database().guardarImpresora(nombre);
        co_await std::move(write);
    } catch (const std::exception& error) {
        appLog().severe(QStringLiteral("No se pudo guardar la impresora seleccionada."), errorText(error));
    }
}

}  // namespace

void SellingController::elegirImpresora(const QString& nombre) {
    impresora.set(nombre);
    // QCoro runs a task from the call itself and lets it finish after its Task object is dropped,
    // so ignoring the result does not cancel the write.
    guardarImpresoraEnSegundoPlano(nombre);
}

QCoro::Task<void> SellingController::updateBatch(std::vector<ProductoModel> lineas) {
    // A failed write leaves through this await, so the product list is then not asked to read
    // again.
    co_await Database().descontarStock(std::move(lineas));
    stockCambiado();
}

void SellingController::stockCambiado() {
    // The product screens show the new stock once their page is read again: one page, not the
    // whole catalogue.
    QTimer::singleShot(std::chrono::milliseconds(50), QCoreApplication::instance(),
                       [] { productoController().productos.refresh(); });
}
