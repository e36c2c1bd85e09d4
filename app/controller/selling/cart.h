#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "model/producto_model.h"

// The cart as the screens see it: a value, replaced (never changed) on every cart event.
struct Cart {
    std::vector<ProductoModel> items;  // the lines, in the order they were first added

    // What the sale costs, ITBMS included and the unit discounts deducted, in cents as written: the
    // same computation as the stored sale and the invoice request (invoice/totales.h).
    double precioTotal() const;
    // The sum of the lines' quantities.
    int64_t productoTotal() const;

    bool operator==(const Cart&) const = default;
};

// The cart published by SellingController: loading (no cart), loaded with a Cart, or failed with
// the failure that ended the last cart event.
struct CartState {
    enum class Status { loading, loaded, failed };

    Status status = Status::loading;
    std::optional<Cart> cart;    // only when loaded
    std::exception_ptr failure;  // only when failed
    QString error;               // the failure's text, only when failed

    static CartState loading() { return {}; }
    static CartState loaded(Cart cart);
    static CartState failed(std::exception_ptr failure);

    bool isLoading() const { return status == Status::loading; }
    bool isLoaded() const { return status == Status::loaded; }
    bool hasError() const { return status == Status::failed; }

    bool operator==(const CartState&) const = default;
};
