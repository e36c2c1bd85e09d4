#pragma once

#include <qcoro/qcorotask.h>

#include <vector>

#include "model/venta_model.h"

// What a credit note may credit of its invoice. Only an authorised invoice that is not itself a
// credit note can be credited, nor one whose cancellation awaits confirmation. The note's lines come
// from that invoice only, each at its invoice line's ITBMS rate and with a quantity above zero; per
// product, the quantity, the net amount and the ITBMS the note credits stay within what was sold less
// what was credited before; the note's total is above zero and, in cents, within the invoice's total
// less what was credited before.
//
// Whether a credit note may reference the document: an invoice authorised, or "por verificar"
// holding its own CUFE (the service holds it, and the note names it by that CUFE).
bool acreditable(const VentaModel& factura);

// Reads the invoice again from the database by the id of `referenciada` and yields it; fails with a
// text for the user when the note goes beyond it. Called on the issuing road, under its turn.
QCoro::Task<VentaModel> comprobarNotaCredito(VentaModel nota, VentaModel referenciada);

// What counts as already credited of the invoice: its earlier credit notes, those that name it by
// id and the older ones that name it only in their text. The bounds and the editor start from here.
QCoro::Task<std::vector<VentaModel>> acreditadoAntes(VentaModel factura);

// The bounds themselves, on values: fails with the user's text when `nota` goes beyond what
// `acreditadas` left of `factura` (the invoice's state is not looked at here).
void comprobarLimitesNota(const VentaModel& factura, const std::vector<VentaModel>& acreditadas,
                          const VentaModel& nota);

// The invoice's lines less what `acreditadas` credited, product by product in line order; a line
// with nothing left is left out.
std::vector<ProductItemModel> lineasRestantes(const VentaModel& factura,
                                              const std::vector<VentaModel>& acreditadas);

// lineasRestantes after acreditadoAntes: where a further note for the invoice starts.
QCoro::Task<std::vector<ProductItemModel>> lineasPorAcreditar(VentaModel factura);
