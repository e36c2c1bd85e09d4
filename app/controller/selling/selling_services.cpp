#include "controller/selling/selling_services.h"

#include <stdexcept>

namespace {

// The counter's controller and the cart service it works on, made together on first use. Never
// destroyed but by tests: the controller stays usable until the process ends.
struct Mostrador {
    SellingFactories factories;
    std::unique_ptr<CartService> cartService;
    std::unique_ptr<SellingController> controller;
    bool creando = false;
};

Mostrador& mostrador() {
    static auto* m = new Mostrador;
    return *m;
}

}  // namespace

std::unique_ptr<CartService> makeCartService() {
    return std::make_unique<CartService>();
}

std::unique_ptr<SellingController> makeSellingController(CartService& cartService) {
    auto controller = std::make_unique<SellingController>(cartService);
    // Both run on the event loop on their own; the tasks need not be kept.
    [[maybe_unused]] QCoro::Task<void> carga = controller->dispatch(CartStarted{});
    [[maybe_unused]] QCoro::Task<void> impresora = controller->cargarImpresoraGuardada();
    return controller;
}

SellingController& sellingController() {
    Mostrador& m = mostrador();
    if (m.controller) return *m.controller;
    if (m.creando)
        throw std::logic_error("The sales counter's controller is requested while it is being made");
    m.creando = true;
    try {
        if (!m.cartService) m.cartService = m.factories.cartService();
        m.controller = m.factories.controller(*m.cartService);
    } catch (...) {
        m.creando = false;
        throw;
    }
    m.creando = false;
    if (!m.controller) throw std::logic_error("The sales counter's controller could not be made");
    return *m.controller;
}

void resetSellingControllerForTesting(SellingFactories factories) {
    Mostrador& m = mostrador();
    // The controller first: it works on the service.
    m.controller.reset();
    m.cartService.reset();
    m.factories = std::move(factories);
}
