#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include "enum/venta_search_mode.h"
#include "model/venta_model.h"

// The document search of the cancellations page and of the credit note's invoice choice:
// Database::buscarVentas with the query as the document number or as the customer name, by the
// mode. Only authorised documents (estado 1, credit notes included) are listed; a cancelled one
// (estado 12) never is, so no document is cancelled or credited after its cancellation.
QCoro::Task<BusquedaVentas> buscarDocumentos(VentaSearchMode mode, QString query);
