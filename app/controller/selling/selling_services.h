#pragma once

#include <memory>

#include "controller/selling/cart_service.h"
#include "controller/selling/selling_controller.h"

// The start-up registers these two factories with serviceLocator(), CartService first.

// A cart service holding no lines.
std::unique_ptr<CartService> makeCartService();

// The controller over the CartService of serviceLocator(). Before returning it sends CartStarted and
// starts loading the saved printer name, awaiting neither: the cart is loaded about a second later.
std::unique_ptr<SellingController> makeSellingController();
