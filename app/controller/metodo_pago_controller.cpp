/*
 * Publishes what getDuePayments returns as a computed list; the controller is never deleted, so
 * references to it stay valid until exit.
 */
#include "controller/metodo_pago_controller.h"

#include "service/database/database.h"

MetodoPagoController::MetodoPagoController() : metodosPago([] { return fetchDuePayments(); }) {}

QCoro::Task<std::vector<MetodoPagoModel>> MetodoPagoController::fetchDuePayments() {
    co_return co_await Database().getDuePayments();
}

MetodoPagoController& duePaymentController() {
    static auto* c = new MetodoPagoController;
    return *c;
}
