/*
 * Computes the cart's totals and builds its loaded and failed states; the price comes from
 * `totalesCarro`, not from a sum made here.
 */
#include "controller/selling/cart.h"

#include <stdexcept>

#include "invoice/totales.h"

double Cart::precioTotal() const {
    return totalesCarro(items).total();
}

int64_t Cart::productoTotal() const {
    int64_t total = 0;
    for (const ProductoModel& linea : items) total += linea.cantidad;
    return total;
}

CartState CartState::loaded(Cart cart) {
    CartState s;
    s.status = Status::loaded;
    s.cart = std::move(cart);
    return s;
}

CartState CartState::failed(std::exception_ptr failure) {
    CartState s;
    s.status = Status::failed;
    s.failure = failure;
    // Rethrowing is how the text of a stored exception is read; a null `failure` leaves `error`
    // empty.
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        s.error = QString::fromUtf8(e.what());
    } catch (...) {
        s.error = QStringLiteral("Error desconocido");
    }
    return s;
}
