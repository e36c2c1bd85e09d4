/*
 * Decides on invoices and credit notes sent as JSON or as XML, and cancels those already
 * authorised. Every handler checks the subscription key first; autorizar then validates and signs
 * a JSON request, while autorizarXml reads a document the client signed and hands JSON bodies over
 * to autorizar. Both append to the documents in SimState, which the duplicate check, the credit
 * note check and anular search afterwards. Business refusals travel with status 200 and are told
 * apart by the body; 4xx statuses are kept for key, media type and malformed input.
 */
#include <variant>

#include "backend_sim/endpoints.h"
#include "backend_sim/signed_invoice.h"

namespace kestrova::sim {

namespace {

// Returns nothing when the key is accepted, so callers go on only on an empty result. The caller
// picks the field name for the text because anular answers under mensajeSistema and the others
// under message.
std::optional<SimResponse> keyRefusal(const EndpointCall& call, const char* messageKey) {
    switch (call.state.checkSubscriptionKey(call.request)) {
        case SimState::KeyCheck::Accepted:
            return std::nullopt;
        case SimState::KeyCheck::Missing:
            return SimResponse::json(401,
                                     {{"statusCode", 401}, {messageKey, "Falta la clave de suscripción."}});
        case SimState::KeyCheck::Wrong:
            return SimResponse::json(
                401, {{"statusCode", 401}, {messageKey, "La clave de suscripción no es válida."}});
    }
    // Each enumerator returns above; this line only gives the function a value on every path.
    return std::nullopt;
}

SimResponse rejected(const QStringList& errors) {
    // Starting from an explicit array keeps errors a JSON list even if no text is added.
    Json list = Json::array();
    for (const QString& error : errors) list.push_back(error.toStdString());
    return SimResponse::json(200, {{"message", "RECHAZADO"}, {"errors", list}});
}

SimResponse scriptedRefusal(const Refusal& refusal) {
    Json body{{"message", refusal.messageOr(QStringLiteral("RECHAZADO")).toStdString()}};
    // The errors key is left out, not sent as null, when the script gives none; otherwise it is
    // passed on in whatever JSON shape the script holds.
    if (!refusal.errors.is_null()) body["errors"] = refusal.errors;
    return SimResponse::json(200, body);
}

QString alreadyAuthorised(const QString& number, const QString& branch, const QString& point) {
    // The three texts are filled in by one arg call, so a percent sign inside a document number is
    // not taken for a placeholder.
    return QStringLiteral(
               "El documento %1 ya fue autorizado para la sucursal %2 y el punto de facturación %3.")
        .arg(number, branch, point);
}

// A credit note ("04") must reference a document the provider authorised and that is not cancelled,
// by the CUFE of its first reference.
std::optional<QString> creditNoteReferenceError(const Json& gdgen, SimState& state) {
    // Other document types pass unchecked, even if they carry references.
    if (textField(gdgen, "idoc").value_or(QString()) != u"04") return std::nullopt;
    const auto refs = gdgen.find("gdfref");
    if (refs == gdgen.end() || !refs->is_array() || refs->empty() || !(*refs)[0].is_object())
        return QStringLiteral("La nota de crédito no referencia ningún documento (gdfref).");
    const Json& ref = (*refs)[0];
    const auto num = ref.find("gdfrefNum");
    const Json* fe = nullptr;
    // fe stays null when either nested group is missing or is not an object, so every such shape
    // ends in the same missing CUFE error below.
    if (num != ref.end() && num->is_object()) {
        const auto found = num->find("gdfrefFE");
        if (found != num->end() && found->is_object()) fe = &*found;
    }
    const std::optional<QString> cufe = fe ? textField(*fe, "dcuferef") : std::nullopt;
    if (!cufe || cufe->trimmed().isEmpty())
        return QStringLiteral("La nota de crédito no trae el CUFE del documento referenciado.");
    const AuthorisedDocument* referenced = state.findByCufe(*cufe);
    if (!referenced) return QStringLiteral("El documento referenciado %1 no existe.").arg(*cufe);
    // Cancelling through anular sets this flag, so a document that could be credited before is
    // refused afterwards.
    if (referenced->cancelled) return QStringLiteral("El documento referenciado %1 está anulado.").arg(*cufe);
    return std::nullopt;
}

QByteArray contentType(const RecordedRequest& request) {
    // Lower case lets the callers search for a plain word; a missing header becomes empty text and
    // matches nothing.
    return request.header("Content-Type").value_or(QByteArray()).toLower();
}

bool isJson(const RecordedRequest& request) {
    // A substring match accepts parameters too, for example application/json; charset=utf-8.
    return contentType(request).contains("json");
}

SimResponse unsupportedMediaType(const char* expected) {
    return SimResponse::json(415,
                             {{"message", std::string("Se espera el tipo de contenido ") + expected + "."}});
}

}  // namespace

SimResponse autorizar(EndpointCall& call) {
    if (auto refused = keyRefusal(call, "message")) return *refused;
    if (!isJson(call.request)) return unsupportedMediaType("application/json");
    // Comes before the body is parsed, so a scripted refusal also answers a request whose JSON is
    // broken.
    if (call.refusal) return scriptedRefusal(*call.refusal);
    const Json request = call.request.json();
    if (request.is_discarded()) {
        return SimResponse::json(400, {{"message", "El cuerpo no es JSON válido."}});
    }
    // Everything below relies on this check: the const operator[] needs the key to exist, and the
    // optionals are dereferenced without a test.
    if (const QStringList errors = invoiceRequestErrors(request); !errors.isEmpty()) return rejected(errors);

    const Json& gdgen = request["gdgen"];
    const auto branch = *textField(gdgen["gemis"], "dsucEm");
    const auto point = *textField(gdgen, "dptoFacDF");
    const auto number = *textField(gdgen, "dnroDF");
    // Branch, point and number together identify a document, so the same number may be used again
    // at another point of the same branch.
    if (call.state.findDocument(branch, point, number))
        return rejected({alreadyAuthorised(number, branch, point)});
    if (const auto error = creditNoteReferenceError(gdgen, call.state)) return rejected({*error});

    // Signing advances the protocol counter in the state, so it waits until no check can refuse
    // the request any more.
    const SignedInvoice signedInvoice = signInvoiceRequest(request, call.state);
    call.state.documents.append({branch, point, number, *textField(gdgen, "idoc"), signedInvoice.cufe});
    return SimResponse::json(200, {{"message", "AUTORIZADO"},
                                   {"cufe", signedInvoice.cufe.toStdString()},
                                   {"xmlFirmado", signedInvoice.xml.toStdString()},
                                   {"rprotFe", signedInvoice.protocol.toStdString()}});
}

SimResponse autorizarXml(EndpointCall& call) {
    if (auto refused = keyRefusal(call, "message")) return *refused;
    // A JSON body takes the whole path of autorizar, which checks the key a second time, and
    // codigoPlantilla is not looked at.
    if (isJson(call.request)) return autorizar(call);
    if (!contentType(call.request).contains("xml")) return unsupportedMediaType("application/xml");
    // The template is checked before the scripted refusal, so a wrong or missing codigoPlantilla
    // gives 400 even when a refusal is set.
    if (call.query.queryItemValue(QStringLiteral("codigoPlantilla")) != u"001") {
        return SimResponse::json(400, {{"message", "Plantilla no soportada."},
                                       {"errors", {"El parámetro codigoPlantilla debe ser 001."}}});
    }
    if (call.refusal) return scriptedRefusal(*call.refusal);
    if (call.request.body.trimmed().isEmpty()) {
        return SimResponse::json(
            400, {{"message", "Documento vacío."}, {"errors", {"El cuerpo no trae el documento."}}});
    }
    const auto read = readSubmittedDocument(call.request.body);
    // The variant holds either an error text or the document; the text has to be ruled out first,
    // because std::get throws on the other alternative.
    if (const QString* error = std::get_if<QString>(&read)) return rejected({*error});
    const auto& document = std::get<SubmittedDocument>(read);
    // The CUFE comes from dId. The literal buscar there counts as unsigned, just like a blank
    // value.
    if (document.cufe.trimmed().isEmpty() || document.cufe == u"buscar") {
        return rejected({QStringLiteral("El documento no está firmado.")});
    }
    if (call.state.findDocument(document.branch, document.point, document.number)) {
        return rejected({alreadyAuthorised(document.number, document.branch, document.point)});
    }
    call.state.documents.append(
        {document.branch, document.point, document.number, document.documentType, document.cufe});
    // There is no xmlFirmado in this answer, since the client already holds the signed document;
    // the CUFE is returned as submitted.
    return SimResponse::json(
        200, {{"message", "AUTORIZADO"},
              {"cufe", document.cufe.toStdString()},
              {"rprotFe", protocolDocument(document.cufe, QStringLiteral("1"), call.state).toStdString()}});
}

SimResponse anular(EndpointCall& call) {
    if (auto refused = keyRefusal(call, "mensajeSistema")) return *refused;
    const auto answer = [](const char* code, const QString& message) {
        return SimResponse::json(200, {{"codigoSistema", code}, {"mensajeSistema", message.toStdString()}});
    };
    // Precedes the body checks, so a scripted refusal gives 0609 whatever was sent.
    if (call.refusal) {
        return answer("0609", call.refusal->messageOr(call.refusal->texts().join(QStringLiteral("; "))));
    }
    const Json body = call.request.json();
    const auto cufe = textField(body, "cufe");
    const auto motivo = textField(body, "motivo");
    if (!cufe || !motivo) {
        return SimResponse::json(
            400, {{"mensajeSistema", "Solicitud inválida: se esperan los textos cufe y motivo."}});
    }
    // Blanks at the ends do not count. "Error de precio" has 15 characters and gives 0601, while
    // "Error en factura" has 16 and passes.
    if (motivo->trimmed().size() < 16)
        return answer("0601", QStringLiteral("El motivo debe tener al menos 16 caracteres."));
    // Points at the entry in the state, so setting cancelled below is seen by later calls and by
    // the lookup pages.
    AuthorisedDocument* document = call.state.findByCufe(*cufe);
    if (!document) return answer("0602", QStringLiteral("No existe un documento autorizado con ese CUFE."));
    // A second cancellation is answered with 0603 and changes nothing.
    if (document->cancelled) return answer("0603", QStringLiteral("El documento ya fue anulado."));
    document->cancelled = true;
    return answer("0600", QStringLiteral("Documento anulado correctamente."));
}

}  // namespace kestrova::sim
