#pragma once

#include <cstdint>
#include <vector>

struct ProductoModel;
struct ProductItemModel;

// The amounts of one line, in full double precision: the net amount after the unit discount, its
// ITBMS and their sum. The cart, the stored sale and the invoice request all take their amounts from
// here, so the cashier sees what is invoiced.
struct TotalesLinea {
    double neto = 0;   // (precioUnitario - descuentoUnitario) x cantidad
    double itbms = 0;  // the rate x neto
    double total = 0;  // neto + itbms
};

// A discount that is not a number counts as none.
TotalesLinea totalesLinea(double precioUnitario, double descuentoUnitario, int64_t cantidad,
                          double tasaItbms);

// Sums over lines in their order, from 0, on the unrounded line amounts; rounding belongs to the
// text that writes a total, never to the sum.
struct TotalesDocumento {
    double neto = 0;
    double itbms = 0;
    int64_t unidades = 0;  // the sum of the quantities
    int64_t lineas = 0;

    void agregar(const TotalesLinea& linea, int64_t cantidad);
    // Net plus ITBMS, added once after the last line.
    double total() const { return neto + itbms; }
};

// A cart line: a rate of none counts as 0.
TotalesLinea totalesLinea(const ProductoModel& linea);
TotalesDocumento totalesCarro(const std::vector<ProductoModel>& lineas);

// A sold line: a line without precioUnitario, cantidad or itbms fails with std::runtime_error
// naming the line (its position from 1) and the missing field.
TotalesLinea totalesLinea(const ProductItemModel& linea, int64_t posicion);
TotalesDocumento totalesVenta(const std::vector<ProductItemModel>& lineas);

// A line of a credit note being edited: a missing quantity, price or rate counts as 0, so a line the
// user is still changing has amounts too.
TotalesLinea totalesLineaNota(const ProductItemModel& linea);
TotalesDocumento totalesNota(const std::vector<ProductItemModel>& lineas);
