/*
 * Serves small HTML pages on which a person can look up an authorised document by its CUFE. The
 * three handlers differ only in where the CUFE comes from: the path, the form field or the QR
 * address. All of them end in documentPage, which reads SimState without changing it and builds
 * its answer through page and html.
 */
#include "backend_sim/endpoints.h"

namespace kestrova::sim {

namespace {

// Escapes the title but inserts the body as it is, so callers must escape any outside text in the
// body themselves. Both go in with one arg call, so a %2 inside the title is not replaced.
QByteArray html(const QString& title, const QString& body) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"es\"><head><meta charset=\"utf-8\"><title>%1</title>"
               "</head><body><h1>%1</h1>%2</body></html>\n")
        .arg(title.toHtmlEscaped(), body)
        .toUtf8();
}

SimResponse page(int status, const QString& title, const QString& body) {
    return SimResponse::text(status, "text/html; charset=utf-8", html(title, body));
}

SimResponse documentPage(EndpointCall& call, const QString& cufe) {
    // A scripted refusal is shown as an unknown document, with the same 404 page.
    const AuthorisedDocument* document = call.refusal ? nullptr : call.state.findByCufe(cufe);
    if (!document) {
        return page(404, QStringLiteral("Documento no encontrado"),
                    QStringLiteral("<p>No hay ningún documento autorizado con el CUFE <code>%1</code>.</p>")
                        .arg(cufe.toHtmlEscaped()));
    }
    const QString kind = document->documentType == QLatin1String("04") ? QStringLiteral("Nota de crédito")
                                                                       : QStringLiteral("Factura");
    const QString state = document->cancelled ? QStringLiteral("Anulado") : QStringLiteral("Autorizado");
    // The number goes into the title unescaped because html escapes it; in the body below it has
    // to be escaped here.
    return page(200, kind + u' ' + document->number,
                QStringLiteral("<dl><dt>CUFE</dt><dd><code>%1</code></dd><dt>Número</dt><dd>%2</dd>"
                               "<dt>Sucursal</dt><dd>%3</dd><dt>Punto de facturación</dt><dd>%4</dd>"
                               "<dt>Estado</dt><dd>%5</dd></dl><p>Simulador local: no es la consulta "
                               "de la autoridad tributaria.</p>")
                    .arg(document->cufe.toHtmlEscaped(), document->number.toHtmlEscaped(),
                         document->branch.toHtmlEscaped(), document->point.toHtmlEscaped(), state));
}

}  // namespace

SimResponse consultaCufe(EndpointCall& call) {
    return documentPage(call, call.params.value(QStringLiteral("cufe")));
}

SimResponse consultaFormulario(EndpointCall& call) {
    // Without the cufe item the empty form is shown; submitting the form calls this same address
    // with the item set.
    if (call.query.hasQueryItem(QStringLiteral("cufe")))
        return documentPage(call,
                            call.query.queryItemValue(QStringLiteral("cufe"), QUrl::FullyDecoded).trimmed());
    return page(200, QStringLiteral("Consulta de facturas por CUFE"),
                QStringLiteral("<form method=\"get\"><label>CUFE <input name=\"cufe\" size=\"70\"></label> "
                               "<button type=\"submit\">Consultar</button></form>"));
}

SimResponse consultaQr(EndpointCall& call) {
    // chFE is the item that signInvoiceRequest writes into the QR address; if it is absent, the
    // lookup runs with an empty CUFE.
    return documentPage(call, call.query.queryItemValue(QStringLiteral("chFE"), QUrl::FullyDecoded));
}

}  // namespace kestrova::sim
