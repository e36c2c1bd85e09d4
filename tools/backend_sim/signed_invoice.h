#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <variant>

#include "backend_sim/http_message.h"
#include "backend_sim/sim_state.h"

namespace kestrova::sim {

// The rFE document's namespace, as the tax authority's published schema fixes it.
inline constexpr char kRfeNamespace[] = "http://dgi-fep.mef.gob.pa";

// The invoice request's missing or malformed fields, in document order; empty when it is complete.
QStringList invoiceRequestErrors(const Json& request);

struct SignedInvoice {
    QString cufe;
    QString xml;       // the signed rFE document
    QString protocol;  // the authorisation protocol document
};

// The provider's signed rFE document and protocol document for a complete invoice request.
//
// The CUFE has the authority's layout ("FE", document type, taxpayer kind, tax number padded to 20,
// check digit to 3, branch to 4, emission date, document number to 10, point of issue to 3,
// emission type, environment, 9-digit security code) and ends in a Luhn check digit of our own.
// The signature is NOT cryptographically real: its digest is a SHA-256 of the request and its value a
// hash of that digest, so the document reads like a signed one but cannot be verified.
SignedInvoice signInvoiceRequest(const Json& request, SimState& state);

// The authorisation protocol document for a document the provider accepted.
QString protocolDocument(const QString& cufe, const QString& environment, SimState& state);

// What the provider reads from a signed rFE document sent for later submission.
struct SubmittedDocument {
    QString cufe;  // the first dId
    QString branch;
    QString point;
    QString number;
    QString documentType;
};
// The document's fields, or the reason it cannot be read (not well-formed, a DTD, not an rFE).
std::variant<SubmittedDocument, QString> readSubmittedDocument(const QByteArray& xml);

}  // namespace kestrova::sim
