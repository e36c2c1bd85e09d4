#pragma once

// Checking a CUFE against the document it is said to name, and settling a document with one.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/fiscal/cufe_texto.h"

// Why `texto` cannot be the CUFE of `documento` issued by `tienda` (its type, the store's tax number
// and check digit, branch and point of issue, the document's number); none when it can.
std::optional<QString> rehusoDelCufe(const QString& texto, const VentaModel& documento,
                                     const TiendaModel& tienda);

// A "por verificar" document settled with the CUFE the shop read at the provider: checked against
// the document as stored and the store, then authorised through the ledger's table with that CUFE,
// in one write. Yields the refusal for the user, none once written.
QCoro::Task<std::optional<QString>> registrarCufe(int64_t ventaId, QString cufe);
