#include "controller/selling/cart_sale.h"

#include "controller/fiscal_outcome_log.h"
#include "controller/selling/selling_controller.h"
#include "controller/tienda_controller.h"
#include "utils/logger.h"

using ResultadoEmision = DocumentIssuer::ResultadoEmision;

namespace {

bool gVentaEnCurso = false;  // a sale of the counter is being issued; the cart is the one it issues

// Cleared on every way out of the sale.
struct VentaEnCurso {
    VentaEnCurso() { gVentaEnCurso = true; }
    ~VentaEnCurso() { gVentaEnCurso = false; }
    VentaEnCurso(const VentaEnCurso&) = delete;
    VentaEnCurso& operator=(const VentaEnCurso&) = delete;
};

// The sale is over: a failure from here on is told beside its outcome, never instead of it, which
// comes back with it. The controller is the service locator's, alive as long as the application.
QCoro::Task<ResultadoEmision> vaciarMostrador(ResultadoEmision r, SellingController* controlador) {
    SellingController& c = *controlador;
    try {
        c.clienteSeleccionado.set(std::nullopt);
        c.tipoPagoSeleccionado.set(std::nullopt);
        // The stored sale lowered its stock in the transaction that stored it; the product screens
        // read it again.
        if (r.almacenado()) c.stockCambiado();
        QCoro::Task<void> vaciando = c.dispatch(CartPaid{});
        co_await std::move(vaciando);
    } catch (const std::exception& e) {
        r.falloCarro = errorText(e);
    } catch (...) {
        r.falloCarro = QStringLiteral("error desconocido");
    }
    if (!r.falloCarro.isEmpty())
        appLog().severe(QStringLiteral("Fallo en la emision de la factura"), r.falloCarro);
    co_return r;
}

}  // namespace

bool ventaEnCurso() {
    return gVentaEnCurso;
}

QCoro::Task<ResultadoEmision> venderCarro(DocumentIssuer::Venta venta) {
    if (gVentaEnCurso) {
        ResultadoEmision enCurso;
        enCurso.resultado = DocumentIssuer::Resultado::enCurso;
        co_return enCurso;
    }
    const VentaEnCurso enCurso;
    SellingController& c = sellingController();
    const CartState carro = c.carro().value();
    if (carro.isLoaded())
        venta.lineas = carro.cart->items;
    else
        venta.lineas.clear();
    venta.cliente = c.clienteSeleccionado.value();
    venta.consumidorFinal = c.consumidorFinal.value();
    venta.tiendaCambiada = refrescarTienda;
    QCoro::Task<ResultadoEmision> emitiendo = DocumentIssuer::emitirVenta(std::move(venta));
    ResultadoEmision r = co_await std::move(emitiendo);
    registrarEmision(QStringLiteral("Factura"), r);
    if (!r.carroPagado) co_return r;
    QCoro::Task<ResultadoEmision> vaciando = vaciarMostrador(std::move(r), &c);
    co_return co_await std::move(vaciando);
}
