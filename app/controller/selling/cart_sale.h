#pragma once

#include <qcoro/qcorotask.h>

#include "invoice/document_issuer.h"

// The sale of the counter: the cart, customer and receiver name of SellingController as they are
// when it begins, with the seller, payment type, text, printer and offline question of `venta`
// (its lines, customer and receiver name are taken from the controller), issued on the issuing road.
// Once the sale is over (`carroPagado`) the customer and payment type are let go and the cart
// emptied; a stored sale lowers the stock of the lines as they were when it began. Failures there are
// told beside the outcome (falloStock, falloCarro). One sale of the counter at a time: another one
// meanwhile ends as `enCurso`. Never throws.
QCoro::Task<DocumentIssuer::ResultadoEmision> venderCarro(DocumentIssuer::Venta venta);
// Whether a sale of the counter is being issued (from its checks to its emptied cart).
bool ventaEnCurso();
