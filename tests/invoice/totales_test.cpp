#include "invoice/totales.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "controller/selling/cart.h"
#include "model/producto_model.h"
#include "model/venta_model.h"
#include "utils/decimal_format.h"

namespace totales_test {

ProductoModel lineaDeCarro(double precio, int64_t cantidad, std::optional<double> itbms, double descuento) {
    ProductoModel p;
    p.codigoPrincipal = QString::number(precio);
    p.precioUnitario = precio;
    p.cantidad = cantidad;
    p.itbms = itbms;
    p.descuentoUnitario = descuento;
    p.kardex = false;
    return p;
}

// The sold line the issuing road copies from a cart line.
ProductItemModel vendida(const ProductoModel& p) {
    ProductItemModel l;
    l.codigoPrincipal = p.codigoPrincipal;
    l.precioUnitario = p.precioUnitario;
    l.descuentoUnitario = p.descuentoUnitario;
    l.cantidad = p.cantidad;
    l.itbms = p.itbms.value_or(0.0);
    return l;
}

TEST(TotalesTest, ALineDeductsTheUnitDiscountBeforeItsItbms) {
    struct Case {
        double precio, descuento;
        int64_t cantidad;
        double tasa;
        double neto, itbms, total;
    };
    const Case cases[] = {
        {10, 1, 2, 0.07, 18, 18 * 0.07, 18 + 18 * 0.07},
        {10, 0, 3, 0.07, 30, 30 * 0.07, 30 + 30 * 0.07},
        {10, std::nan(""), 1, 0.15, 10, 10 * 0.15, 10 + 10 * 0.15},  // a discount that is no number is none
        {4.5, 0.5, 4, 0.1, 16, 16 * 0.1, 16 + 16 * 0.1},
        {2, 0, 5, 0.05, 10, 10 * 0.05, 10 + 10 * 0.05},
    };
    for (const Case& c : cases) {
        const TotalesLinea t = totalesLinea(c.precio, c.descuento, c.cantidad, c.tasa);
        EXPECT_EQ(t.neto, c.neto);
        EXPECT_EQ(t.itbms, c.itbms);
        EXPECT_EQ(t.total, c.total);
    }
}

// The cart shows, and the sale stores, exactly what the invoice request charges.
TEST(TotalesTest, TheCartAndTheSoldLinesGiveTheSameTotals) {
    const std::vector<ProductoModel> carro = {
        lineaDeCarro(10, 3, 0.07, 1), lineaDeCarro(0.0078125, 7, 0.15, 0),
        lineaDeCarro(19.99, 2, std::nullopt, 0.99), lineaDeCarro(1.1, 9, 0.1, 0.05)};
    std::vector<ProductItemModel> venta;
    for (const ProductoModel& p : carro) venta.push_back(vendida(p));

    const TotalesDocumento deCarro = totalesCarro(carro);
    const TotalesDocumento deVenta = totalesVenta(venta);
    EXPECT_EQ(deCarro.neto, deVenta.neto);
    EXPECT_EQ(deCarro.itbms, deVenta.itbms);
    EXPECT_EQ(deCarro.unidades, 21);
    EXPECT_EQ(deVenta.lineas, 4);

    const Cart cart{carro};
    EXPECT_EQ(cart.precioTotal(), deVenta.total());
    EXPECT_EQ(cart.productoTotal(), 21);
}

TEST(TotalesTest, ASoldLineWithoutPriceQuantityOrRateFails) {
    ProductItemModel completa = vendida(lineaDeCarro(1, 1, 0.07, 0));
    for (auto quitar :
         {+[](ProductItemModel& l) { l.precioUnitario.reset(); },
          +[](ProductItemModel& l) { l.cantidad.reset(); }, +[](ProductItemModel& l) { l.itbms.reset(); }}) {
        ProductItemModel incompleta = completa;
        quitar(incompleta);
        EXPECT_THROW(totalesVenta({completa, incompleta}), std::runtime_error);
    }
    EXPECT_NO_THROW(totalesVenta({completa}));
}

TEST(TotalesTest, ACreditNoteBeingEditedCountsWhatIsMissingAsNone) {
    ProductItemModel conDescuento = vendida(lineaDeCarro(10.0, 2, 0.07, 1.0));
    ProductItemModel sinNada;
    ProductItemModel sinTasa = vendida(lineaDeCarro(12.5, 1, std::nullopt, 0));
    sinTasa.itbms.reset();
    EXPECT_DOUBLE_EQ(totalesLineaNota(sinNada).total, 0.0);
    EXPECT_DOUBLE_EQ(totalesLineaNota(sinTasa).total, 12.5);
    const TotalesDocumento t = totalesNota({conDescuento, sinNada, sinTasa});
    EXPECT_DOUBLE_EQ(t.neto, 18.0 + 12.5);
    EXPECT_DOUBLE_EQ(t.itbms, 18.0 * 0.07);
    EXPECT_DOUBLE_EQ(t.total(), 18.0 * 1.07 + 12.5);
    EXPECT_EQ(t.unidades, 3);
    EXPECT_EQ(t.lineas, 3);
    // What the sold lines give, once every field is there.
    EXPECT_DOUBLE_EQ(totalesNota({conDescuento}).total(), totalesVenta({conDescuento}).total());
}
}  // namespace totales_test
