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

TEST(TotalesTest, ALineDeductsTheUnitDiscountAndIsRoundedAsWritten) {
    struct Case {
        double precio, descuento;
        int64_t cantidad;
        double tasa;
        const char *neto, *itbms, *total;
    };
    const Case cases[] = {
        {10, 1, 2, 0.07, "18.00", "1.26", "19.26"},
        {10, 0, 3, 0.07, "30.00", "2.10", "32.10"},
        {10, std::nan(""), 1, 0.15, "10.00", "1.50", "11.50"},  // a discount that is no number is none
        {4.5, 0.5, 4, 0.1, "16.00", "1.60", "17.60"},
        {2, 0, 5, 0.05, "10.00", "0.50", "10.50"},
        // The tax of 2.50 at 7 % is 0.17500000000000002: 0.18, and the line 2.68, not 2.67.
        {2.5, 0, 1, 0.07, "2.50", "0.18", "2.68"},
        // The tax is that of the net as written: 0.0546875 is written 0.05, whose 15 % is 0.0075.
        {0.0078125, 0, 7, 0.15, "0.05", "0.01", "0.06"},
        // 2.675 lies below its decimal text, 0.125 is exact: half away from zero on the binary value.
        {2.675, 0, 1, 0, "2.67", "0.00", "2.67"},
        {0.125, 0, 1, 0, "0.13", "0.00", "0.13"},
        {3.335, 0.11, 3, 0.07, "9.68", "0.68", "10.36"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.precio << " - " << c.descuento << " x " << c.cantidad << " at " << c.tasa);
        const TotalesLinea t = totalesLinea(c.precio, c.descuento, c.cantidad, c.tasa);
        EXPECT_EQ(fixedDecimals(t.neto, 6), QString(c.neto) + "0000");
        EXPECT_EQ(fixedDecimals(t.itbms, 6), QString(c.itbms) + "0000");
        EXPECT_EQ(fixedDecimals(t.total, 6), QString(c.total) + "0000");
    }
}

// However many lines, the document's net and ITBMS are the sums of its lines' written figures and its
// total is their sum: no drift of the double and no cent lost between lines.
TEST(TotalesTest, TheDocumentSumsTheWrittenLineFiguresInWholeCents) {
    std::vector<ProductoModel> carro;
    int64_t netoEsperado = 0;
    int64_t itbmsEsperado = 0;
    for (int i = 1; i <= 1000; ++i) {
        // Prices in steps of 0.005, so half of them end on a half cent, at each of the rates.
        const double tasas[] = {0, 0.07, 0.1, 0.15};
        carro.push_back(lineaDeCarro(0.005 * i, 1 + i % 3, tasas[i % 4], i % 5 == 0 ? 0.01 : 0));
        const TotalesLinea t = totalesLinea(carro.back());
        netoEsperado += centavos(t.neto);
        itbmsEsperado += centavos(t.itbms);
        EXPECT_EQ(centavos(t.neto) + centavos(t.itbms), centavos(t.total)) << i;
    }
    const TotalesDocumento t = totalesCarro(carro);
    EXPECT_EQ(fixedDecimals(t.neto, 2), fixedDecimals(double(netoEsperado) / 100, 2));
    EXPECT_EQ(fixedDecimals(t.itbms, 2), fixedDecimals(double(itbmsEsperado) / 100, 2));
    EXPECT_EQ(centavos(t.total()), netoEsperado + itbmsEsperado);
    EXPECT_EQ(centavos(t.neto) + centavos(t.itbms), centavos(t.total()));
    EXPECT_EQ(t.lineas, 1000);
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

// A line written with its own net and ITBMS (a note's last units handing back the invoice line's
// rounding) gives them as they stand, as a sold line and as a note line; the document sums them.
TEST(TotalesTest, ALineWrittenWithItsOwnAmountsGivesThem) {
    ProductItemModel ultima = vendida(lineaDeCarro(4.35, 1, 0.07, 0));
    const ProductItemModel otra = ultima;
    EXPECT_DOUBLE_EQ(totalesLinea(ultima, 1).total, 4.65);
    ultima.netoLinea = 4.35;
    ultima.itbmsLinea = 0.31;
    for (const TotalesLinea& t : {totalesLinea(ultima, 1), totalesLineaNota(ultima)}) {
        EXPECT_DOUBLE_EQ(t.neto, 4.35);
        EXPECT_DOUBLE_EQ(t.itbms, 0.31);
        EXPECT_DOUBLE_EQ(t.total, 4.66);
    }
    for (const TotalesDocumento& t : {totalesVenta({otra, ultima}), totalesNota({otra, ultima})}) {
        EXPECT_DOUBLE_EQ(t.neto, 8.70);
        EXPECT_DOUBLE_EQ(t.itbms, 0.61);
        EXPECT_DOUBLE_EQ(t.total(), 9.31);
        EXPECT_EQ(t.unidades, 2);
    }
    // Only both together: one alone is no written pair, and the line is computed.
    ProductItemModel soloNeto = otra;
    soloNeto.netoLinea = 1.0;
    EXPECT_DOUBLE_EQ(totalesLineaNota(soloNeto).total, 4.65);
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
