#pragma once

#include <functional>
#include <memory>

#include "controller/selling/cart_service.h"
#include "controller/selling/selling_controller.h"

// How sellingController() makes the sales counter's controller on its first use: the cart service
// first, then the controller over it.

// A cart service holding no lines.
std::unique_ptr<CartService> makeCartService();

// The controller over `cartService`. Before returning it sends CartStarted and starts loading the
// saved printer name, awaiting neither: the cart is loaded about a second later.
std::unique_ptr<SellingController> makeSellingController(CartService& cartService);

// For tests: destroys the controller, then its cart service, if they were made; the next
// sellingController() makes them with these factories.
struct SellingFactories {
    std::function<std::unique_ptr<CartService>()> cartService = makeCartService;
    std::function<std::unique_ptr<SellingController>(CartService&)> controller = makeSellingController;
};
void resetSellingControllerForTesting(SellingFactories factories = {});
