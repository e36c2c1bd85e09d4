#pragma once

#include <QString>
#include <cstdint>
#include <variant>

#include "model/producto_model.h"

// The messages that change the sales counter's cart, sent to SellingController::dispatch. Each is an
// immutable value compared by its fields.

// Loads the cart from CartService; sent once, by the controller's factory.
struct CartStarted {
    bool operator==(const CartStarted&) const = default;
};

// One more unit of a stored product.
struct CartItemAdded {
    ProductoModel producto;
    bool operator==(const CartItemAdded&) const = default;
};

// Removes that line of the published cart.
struct CartItemRemoved {
    ProductoModel producto;
    bool operator==(const CartItemRemoved&) const = default;
};

// The line with the same codigoPrincipal takes the quantity.
struct CartItemCantidadActualizada {
    ProductoModel producto;
    int64_t cantidad = 1;
    bool operator==(const CartItemCantidadActualizada&) const = default;
};

// The line with the same codigoPrincipal takes the rate (0, 0.07, 0.1 or 0.15).
struct CartItemItbmsActualizado {
    ProductoModel producto;
    double itbms = 0;
    bool operator==(const CartItemItbmsActualizado&) const = default;
};

// The line with the same codigoPrincipal takes the description.
struct CartItemDescripcionActualizada {
    ProductoModel producto;
    QString descripcion;
    bool operator==(const CartItemDescripcionActualizada&) const = default;
};

// The sale attempt is over: the cart and the final consumer's name are emptied.
struct CartPaid {
    bool operator==(const CartPaid&) const = default;
};

using CartEvent = std::variant<CartStarted, CartItemAdded, CartItemRemoved, CartItemCantidadActualizada,
                               CartItemItbmsActualizado, CartItemDescripcionActualizada, CartPaid>;
