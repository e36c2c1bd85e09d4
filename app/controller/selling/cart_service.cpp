/*
 * Keeps the cart's lines in one vector and edits them in place. Additions and field updates look a
 * line up by codigoPrincipal, while removal compares the whole product. Readers get either a
 * reference to the live vector or, from loadProducts, a copy taken after the pause.
 */
#include "controller/selling/cart_service.h"
#include "utils/loop_pause.h"

#include <algorithm>
#include <stdexcept>

CartService::CartService(std::vector<ProductoModel> productos, std::chrono::milliseconds pasoDeCarga)
    : _productos(std::move(productos)), _pasoDeCarga(pasoDeCarga) {}

CartService::~CartService() {
    *_vivo = false;
}

ProductoModel CartService::add(const ProductoModel& producto) {
    const auto linea = std::find_if(_productos.begin(), _productos.end(), [&](const ProductoModel& p) {
        return p.codigoPrincipal == producto.codigoPrincipal;
    });
    if (linea == _productos.end()) {
        _productos.push_back(ProductoModel::fromJson(producto.toJson()));
        return _productos.back();
    }
    // Everything else on the line, such as an edited descripcion or itbms, stays as it is. A line
    // at cantidad 3 goes to 4 whatever the incoming product's own cantidad is.
    linea->id = producto.id;
    linea->cantidad += 1;
    return *linea;
}

bool CartService::remove(const ProductoModel& producto) {
    const auto linea = std::find(_productos.begin(), _productos.end(), producto);
    if (linea == _productos.end()) return false;
    _productos.erase(linea);
    return true;
}

void CartService::clear() {
    _productos.clear();
}

void CartService::replaceByCode(const ProductoModel& linea) {
    const auto found = std::find_if(_productos.begin(), _productos.end(), [&](const ProductoModel& p) {
        return p.codigoPrincipal == linea.codigoPrincipal;
    });
    if (found != _productos.end()) *found = linea;
}

void CartService::updateDescripcion(const ProductoModel& linea) {
    replaceByCode(linea);
}
void CartService::updateItbms(const ProductoModel& linea) {
    replaceByCode(linea);
}
void CartService::updateCantidad(const ProductoModel& linea) {
    replaceByCode(linea);
}

QCoro::Task<std::vector<ProductoModel>> CartService::loadProducts() {
    // Held locally because the coroutine can resume after the destructor has run; the flag must
    // then be readable without touching a member.
    const std::shared_ptr<bool> vivo = _vivo;
    for (int paso = 0; paso < 10; ++paso) {
        co_await pauseFor(_pasoDeCarga);
        if (!*vivo) throw std::runtime_error("El carrito se cerró mientras se cargaba");
    }
    // A copy: QCoro's promise moves from an lvalue handed to co_return, which would empty the cart.
    std::vector<ProductoModel> copia = _productos;
    co_return copia;
}
