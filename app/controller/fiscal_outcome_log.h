#pragma once

// One INFO line of the application log for each fiscal outcome the user is told of: the kind of
// document, its number and what became of it (the stored state, the PDF, the print), so support
// can follow what happened. Never the receiver: its name, ids, address or the service's words
// about it stay out; the service's code and the texts of our own do not name anyone.

#include <QString>

#include "invoice/document_canceller.h"
#include "invoice/document_issuer.h"

// "Factura", "Nota de crédito": what was issued.
void registrarEmision(const QString& tipoDocumento, const DocumentIssuer::ResultadoEmision& r);

// A cancellation of the document numbered `numero`.
void registrarAnulacion(const QString& numero, const DocumentCanceller::ResultadoAnulacion& r);

// The line each of them logs, for tests.
QString lineaDeEmision(const QString& tipoDocumento, const DocumentIssuer::ResultadoEmision& r);
QString lineaDeAnulacion(const QString& numero, const DocumentCanceller::ResultadoAnulacion& r);
