#pragma once

#include <qcoro/qcorotask.h>

#include "invoice/document_issuer.h"

// The counter's sale on the issuing road: the cart, customer and receiver name are SellingController's
// as they are when it begins; the rest of `venta` (seller, payment type, text, printer, the offline
// question) is the page's. Once the sale is over (`carroPagado`) the customer and payment type are
// let go and the cart emptied; a stored sale has lowered its stock in the transaction that stored
// it, and a failure emptying the counter is told beside the outcome (falloCarro). One sale of the
// counter at a time: another one meanwhile ends as `enCurso`. Never throws.
QCoro::Task<DocumentIssuer::ResultadoEmision> venderCarro(DocumentIssuer::Venta venta);
// Whether a sale of the counter is being issued (from its checks to its emptied cart).
bool ventaEnCurso();
