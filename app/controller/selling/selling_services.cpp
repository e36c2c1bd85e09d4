#include "controller/selling/selling_services.h"

#include "service/backend/service_locator.h"

std::unique_ptr<CartService> makeCartService() {
    return std::make_unique<CartService>();
}

std::unique_ptr<SellingController> makeSellingController() {
    auto controller = std::make_unique<SellingController>(serviceLocator().get<CartService>());
    // Both run on the event loop on their own; the tasks need not be kept.
    [[maybe_unused]] QCoro::Task<void> carga = controller->dispatch(CartStarted{});
    [[maybe_unused]] QCoro::Task<void> impresora = controller->cargarImpresoraGuardada();
    return controller;
}
