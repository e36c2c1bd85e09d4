#pragma once

#include <qcoro/qcorotask.h>

#include "model/venta_model.h"

// What a credit note may credit of its invoice. Only an authorised invoice that is not itself a
// credit note can be credited, nor one whose cancellation awaits confirmation; the note's lines come
// from that invoice only, each product's credited quantity stays within what was sold less what
// earlier notes credited, and the note's written total within the invoice's written total less the
// earlier notes' totals.
//
// Whether a credit note may reference the document: an invoice authorised, or "por verificar"
// holding its own CUFE (the service holds it, and the note names it by that CUFE).
bool acreditable(const VentaModel& factura);

// Reads the invoice again from the database by the id of `referenciada` and yields it; fails with a
// text for the user when the note goes beyond it. Called on the issuing road, under its turn.
QCoro::Task<VentaModel> comprobarNotaCredito(VentaModel nota, VentaModel referenciada);

// The invoice's lines less what its earlier credit notes credited, product by product in line order;
// a line with nothing left is left out. Where a further note for the invoice starts.
QCoro::Task<std::vector<ProductItemModel>> lineasPorAcreditar(VentaModel factura);
