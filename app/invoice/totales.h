#pragma once

#include <cstdint>
#include <vector>

struct ProductoModel;
struct ProductItemModel;

// The amounts of one line as the invoice writes them, each in whole cents: the net amount after the
// unit discount, its ITBMS and their sum. The cart, the stored sale, the invoice request, its PDF and
// the report all take their amounts from here, so what is printed adds up and the cashier sees what
// is invoiced.
struct TotalesLinea {
    double neto = 0;   // (precioUnitario - descuentoUnitario) x cantidad, rounded to cents
    double itbms = 0;  // the rate x the rounded neto, rounded to cents
    double total = 0;  // neto + itbms, so the line's written parts give its written total
};

// A discount that is not a number counts as none.
TotalesLinea totalesLinea(double precioUnitario, double descuentoUnitario, int64_t cantidad,
                          double tasaItbms);

// Sums of the lines' rounded amounts, kept in whole cents: the document's net is the sum of its
// lines' written nets, its ITBMS the sum of theirs, and its total their sum, so net + ITBMS = total
// as written (2.50 at 7 % is 2.50 + 0.18 = 2.68), however many lines.
struct TotalesDocumento {
    double neto = 0;
    double itbms = 0;
    int64_t unidades = 0;  // the sum of the quantities
    int64_t lineas = 0;

    void agregar(const TotalesLinea& linea, int64_t cantidad);
    double total() const;
};

// `valor` as written with two decimals (half away from zero on the exact binary value), as a double.
// From 10^13 on, where a double holds no exact cents, the value itself.
double redondeadoACentavos(double valor);

// A cart line: a rate of none counts as 0.
TotalesLinea totalesLinea(const ProductoModel& linea);
TotalesDocumento totalesCarro(const std::vector<ProductoModel>& lineas);

// A sold line or a note line written with its own net and ITBMS (netoLinea, itbmsLinea) takes them
// as written; any other is computed from its price, quantity and rate.
// A sold line: a line without precioUnitario, cantidad or itbms fails with std::runtime_error
// naming the line (its position from 1) and the missing field.
TotalesLinea totalesLinea(const ProductItemModel& linea, int64_t posicion);
TotalesDocumento totalesVenta(const std::vector<ProductItemModel>& lineas);

// A line of a credit note being edited: a missing quantity, price or rate counts as 0, so a line the
// user is still changing has amounts too.
TotalesLinea totalesLineaNota(const ProductItemModel& linea);
TotalesDocumento totalesNota(const std::vector<ProductItemModel>& lineas);
