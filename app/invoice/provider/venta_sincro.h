#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include "model/venta_model.h"

// The later submission of a sale issued offline: sends its locally signed document and records the
// outcome in the stored sale.
class VentaSincro {
  public:
    // "exito" when the service authorised the sale (estado 1, synchronised). A refusal whose errors do
    // not mention "inactiva" settles the sale as refused (estado 2, synchronised, never sent again);
    // one that does, any status but 200, and every failure leave it pending. Yields the error text or
    // the failure's text otherwise; never fails. The sale's write is committed before it completes.
    //
    // A sale already being submitted in this process is not sent again: a second call waits for the
    // first and yields its result. The sale is read again from the database first, so a stale copy
    // of a sale settled meanwhile is not sent again either.
    static QCoro::Task<QString> procesarVenta(VentaModel venta);

  private:
    static QCoro::Task<QString> _enviar(VentaModel venta);
};
