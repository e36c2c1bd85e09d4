#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "controller/selling/cart.h"
#include "controller/selling/cart_event.h"
#include "controller/selling/cart_service.h"
#include "model/cliente_model.h"
#include "model/producto_model.h"
#include "model/tipo_pago_model.h"
#include "model/usuario_model.h"
#include "utils/reactive/observable.h"

// The sales counter's process-wide state, reached through sellingController(): the published cart and
// the choices that belong to the sale under construction. Everything runs on the UI event loop.
class SellingController {
  private:
    // Only for a controller made without a service (one that serves the seller alone); declared
    // first so that it exists before `cartService` refers to it.
    std::unique_ptr<CartService> _cartServicePropio;

  public:
    static constexpr const char* kImpresoraPorDefecto = "Xprinter XP-T371U";

    // With a cart service of its own, holding no lines; the cart stays loading until CartStarted.
    SellingController();
    explicit SellingController(CartService& cartService);
    ~SellingController();
    SellingController(const SellingController&) = delete;
    SellingController& operator=(const SellingController&) = delete;

    CartService& cartService;
    // The product panel's input: true searches by text, false reads a barcode scanner.
    Observable<bool> activo{true};
    Observable<std::optional<TipoPagoModel>> tipoPagoSeleccionado;
    Observable<std::optional<ClienteModel>> clienteSeleccionado;
    // The signed-in user, the seller whose id each sale keeps; none while nobody is signed in.
    Observable<std::optional<UsuarioModel>> usuarioSeleccionado;
    // The receiver's name of a sale without customer; emptied by CartPaid.
    Observable<std::optional<QString>> consumidorFinal;
    Observable<QString> impresora{QString::fromLatin1(kImpresoraPorDefecto)};

    // The published cart; only dispatch writes it.
    const Observable<CartState>& carro() const { return _carro; }

    // Applies one event and completes when it is applied; never fails (a failure becomes the failed
    // state). CartStarted waits for the service's lines; CartPaid empties the cart in any state; the
    // item events act only while the cart is loaded and are dropped otherwise.
    QCoro::Task<void> dispatch(CartEvent event);

    // The store's saved printer name, trimmed, when it is not empty; any failure keeps the current one.
    QCoro::Task<void> cargarImpresoraGuardada();
    // The printer chosen on the print settings: in use at once, and stored for the next start without
    // being awaited (a failure of that write is logged).
    void elegirImpresora(const QString& nombre);

    // After a stored sale: each line's product loses the line's quantity from its stock (which may go
    // below 0) and gets cantidad 1, all in one awaited write; a product no longer stored is skipped.
    // The product list's page is read again 50 ms later. A failed write reaches the caller, and no
    // stock is changed then.
    QCoro::Task<void> updateBatch(std::vector<ProductoModel> lineas);
    // The stock changed elsewhere (a sale stored with its stock): the product list's page is read
    // again 50 ms later.
    void stockCambiado();

  private:
    QCoro::Task<void> iniciar();
    void aplicar(const CartEvent& event, const Cart& actual);

    Observable<CartState> _carro;
    std::shared_ptr<bool> _vivo = std::make_shared<bool>(true);
};

// The one controller of the sales counter, made on first use over a cart service of its own (see
// selling/selling_services.h for how it is made).
SellingController& sellingController();
