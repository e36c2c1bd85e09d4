#pragma once

#include <qcoro/qcorotask.h>
#include <optional>
#include <vector>

#include "model/metodo_pago_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The due payments, and the one being edited in the form.
class MetodoPagoController {
  public:
    MetodoPagoController();

    // Every due payment; re-runs only when refreshed (the screens refresh after each change).
    Computed<std::vector<MetodoPagoModel>> metodosPago;
    // The due payment the form edits; none for a new one.
    Observable<std::optional<MetodoPagoModel>> metodoPagoSeleccionado;

  private:
    static QCoro::Task<std::vector<MetodoPagoModel>> fetchDuePayments();
};

// The one controller of the process, created on first use.
MetodoPagoController& duePaymentController();
