#pragma once

#include <qcoro/qcorotask.h>
#include <vector>

#include "model/tipo_pago_model.h"

// The payment types.
class DatabaseTiposPago {
  public:
    // Synchronous write; a record whose nombre or codigo was never set is refused.
    QCoro::Task<void> addTipoPago(TipoPagoModel tipoPago);
    // Every payment type in ascending id order.
    QCoro::Task<std::vector<TipoPagoModel>> getTiposPago();
    // The five payment types of the sales counter, into an empty collection as at a first start (a
    // reset of all data leaves one); stored ones are never touched.
    QCoro::Task<void> sembrarTiposPago();

  protected:
    // Reached through Database, which opens the shared handle.
    DatabaseTiposPago() = default;
};
