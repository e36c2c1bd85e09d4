#pragma once

#include <qcoro/qcorotask.h>
#include <chrono>
#include <memory>
#include <vector>

#include "model/producto_model.h"

// The owner of the cart's lines while a sale is built. A line is a copy of a stored product made
// through its JSON form, so changing a line never changes the product; its `cantidad` is the
// quantity in the cart. Lines are found by codigoPrincipal, which is unique among products.
class CartService {
  public:
    // `pasoDeCarga`: loadProducts waits ten of these steps (100 ms each at the counter).
    explicit CartService(std::vector<ProductoModel> productos = {},
                         std::chrono::milliseconds pasoDeCarga = std::chrono::milliseconds(100));
    ~CartService();
    CartService(const CartService&) = delete;
    CartService& operator=(const CartService&) = delete;

    // The lines, in the order in which they were first added.
    const std::vector<ProductoModel>& productos() const { return _productos; }

    // The line that now carries the product: a new copy of it with the product's own quantity (1 for
    // a stored product) appended when no line has its code, else that line one unit higher. A line
    // whose product was deleted and entered again under the same code takes the new record's id, so
    // the stock update after the sale reaches the product that exists. A product whose JSON copy
    // cannot be read (a stored "kardex" of none) fails with nlohmann's type error, changing nothing.
    ProductoModel add(const ProductoModel& producto);
    // Removes the first line equal to the given one; whether there was one.
    bool remove(const ProductoModel& producto);
    void clear();
    // Each puts the given line in place of the first line with its codigoPrincipal; nothing happens
    // when there is none. They differ only by the field the caller changed.
    void updateDescripcion(const ProductoModel& linea);
    void updateItbms(const ProductoModel& linea);
    void updateCantidad(const ProductoModel& linea);

    // The lines, after the start-up pause of ten steps. Fails when the service is destroyed meanwhile.
    QCoro::Task<std::vector<ProductoModel>> loadProducts();

  private:
    void replaceByCode(const ProductoModel& linea);

    std::vector<ProductoModel> _productos;
    std::chrono::milliseconds _pasoDeCarga;
    std::shared_ptr<bool> _vivo = std::make_shared<bool>(true);
};
