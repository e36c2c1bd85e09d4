/*
 * Sends again a document whose journal entry is uncertain, meaning its earlier sending left no
 * clear answer, and turns what happens into one result with a text. An entry that kept its request
 * goes back through the document issuer. One without a request is rebuilt from the journal, sent
 * under the issuing turn, and then stored, closed or left uncertain according to the answer. Both
 * roads first read the entry again from the journal, because the caller's copy may be out of date.
 * Standard exceptions end as an error result, so callers read the outcome instead of catching.
 */
#include "invoice/reenvio_incierto.h"

#include <nlohmann/json.hpp>

#include "invoice/document_issuer.h"
#include "invoice/factura_json_generador.h"
#include "invoice/provider/envio_factura_exception.h"
#include "invoice/provider/fep_api.h"
#include "invoice/provider/rfe_xml_reader.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/backend/http_exchange.h"
#include "service/database/database.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/issuing_guard.h"
#include "utils/json_text.h"
#include "utils/logger.h"

using nlohmann::ordered_json;
using R = ReenvioIncierto::Resultado;

namespace {

ReenvioIncierto::ResultadoReenvio con(R r, QString texto) {
    return {r, std::move(texto)};
}

// The entry as the journal holds it now; none when it is no longer uncertain.
QCoro::Task<std::optional<IntentoModel>> incierto(int64_t id) {
    QCoro::Task<std::optional<IntentoModel>> leyendo = AttemptJournal::abierto(id);
    std::optional<IntentoModel> i = co_await std::move(leyendo);
    // An entry that is still open but in another state counts as none here, so callers have a
    // single test for "nothing left to send".
    if (i && i->estado != IntentoModel::kIncierto) co_return std::nullopt;
    co_return i;
}

// The service holds the document (with `cufe` when it named one): the journal's settling stores it
// as it stores any authorised entry, in one transaction with the entry's close.
QCoro::Task<void> guardar(int64_t id, std::optional<QString> cufe) {
    // The note has to be written before the settling below, which works from what the journal
    // holds.
    QCoro::Task<void> anotando = AttemptJournal::anotarAutorizacion(id, std::move(cufe));
    co_await std::move(anotando);
    QCoro::Task<QStringList> asentando = AttemptJournal::asentar(true);
    co_await std::move(asentando);
}

// Sends the rebuilt document and writes the outcome to the journal. The caller holds the issuing
// turn and passes an entry with an id, which is dereferenced below without a check.
QCoro::Task<ReenvioIncierto::ResultadoReenvio> enviar(IntentoModel i) {
    const bool esNota = i.esNota();
    VentaModel venta = AttemptJournal::documentoDe(i);
    std::optional<VentaModel> factura;
    if (esNota) {
        if (i.facturaId) factura = co_await Database().obtenerVentaPorId(*i.facturaId);
        // The row id alone does not prove it is the credited invoice. If the entry recorded cufe A
        // and that row now holds cufe B, nothing is sent. An entry without a recorded cufe is
        // matched by row id only.
        if (!factura || (i.facturaCufe && factura->cufe != *i.facturaCufe))
            co_return con(R::error, QStringLiteral("La factura que acredita la nota %1 ya no está guardada: "
                                                   "no puede enviarse de nuevo.")
                                        .arg(i.numero));
    }
    const std::optional<TiendaModel> tienda = co_await Database().obtenerTienda();
    if (!tienda) co_return con(R::error, QStringLiteral("No hay tienda configurada"));
    QCoro::Task<ordered_json> generando =
        facturaJsonGenerador(factura, esNota ? VentaModel::kTipoNotaCredito : QStringLiteral("01"), venta);
    ordered_json request = co_await std::move(generando);
    // Under its own number, not the one the sequence holds now.
    request["gdgen"]["dnroDF"] = i.numero.toStdString();
    // Built before the request is moved into the sending below, and kept in scope until this
    // coroutine ends.
    const LogPersonalData receptor = LogPersonalData::ofReceiver(request);
    // What the service answered, acted upon below (no await inside a handler).
    enum class Respuesta { autorizada, numeroUsado, rechazada, incierta } respuesta = Respuesta::incierta;
    std::optional<QString> cufe;
    QString texto;
    // The answer starts as uncertain, and only a clear yes or no changes it. An exception of a
    // type not listed here leaves the coroutine with the journal untouched and becomes an error in
    // enviarDeNuevo.
    try {
        QCoro::Task<FacturaAutorizada> enviando = enviarFacturaAFepApi(
            std::move(request), tienda->subscriptionKey, BackendTimeouts::current().invoice);
        const FacturaAutorizada autorizada = co_await std::move(enviando);
        // Read before the answer is marked authorised, so an RfeParseError or RfeTypeError thrown
        // here still leaves the document uncertain.
        cufe = cufeAutorizado(autorizada);
        respuesta = Respuesta::autorizada;
    } catch (const AutorizacionInvalidaException& e) {
        texto = e.message();
        // A refusal because the number is already used means the service holds that number, so it
        // is stored below rather than closed as refused.
        respuesta = numeroYaUsado(e) ? Respuesta::numeroUsado : Respuesta::rechazada;
    } catch (const EnvioFacturaException& e) {
        // A temporary error or an unreadable answer: nothing is known of what the service holds.
        texto = e.message();
    } catch (const TransportFailure& e) {
        texto = errorText(e);
    } catch (const RfeParseError& e) {
        texto = errorText(e);
    } catch (const RfeTypeError& e) {
        texto = errorText(e);
    }
    switch (respuesta) {
        case Respuesta::autorizada: {
            QCoro::Task<void> guardando = guardar(*i.id, cufe);
            co_await std::move(guardando);
            // Without a cufe the document is stored but still has to be checked with the service.
            // The text is empty here, since only the handlers fill it.
            co_return con(cufe ? R::autorizada : R::porVerificar, texto);
        }
        case Respuesta::numeroUsado: {
            QCoro::Task<void> guardando = guardar(*i.id, std::nullopt);
            co_await std::move(guardando);
            co_return con(R::porVerificar, texto);
        }
        case Respuesta::rechazada: {
            QCoro::Task<void> cerrando =
                AttemptJournal::cerrar(*i.id, QStringLiteral("rechazado al enviarlo de nuevo: ") + texto);
            co_await std::move(cerrando);
            co_return con(R::terminada, texto);
        }
        // Nothing is written, so the entry stays uncertain and can be sent again later.
        case Respuesta::incierta:
            break;
    }
    co_return con(R::sigueIncierta, texto);
}

}  // namespace

// One replacement for the whole process, empty until someone assigns it through this reference.
// Once set, it takes the place of reenviar entirely, including its checks and its issuing turn.
ReenvioIncierto::Reenvio& ReenvioIncierto::reenvio() {
    static Reenvio hook;
    return hook;
}

QCoro::Task<ReenvioIncierto::ResultadoReenvio> ReenvioIncierto::enviarDeNuevo(IntentoModel intento) {
    try {
        if (const Reenvio& hook = reenvio()) {
            QCoro::Task<ResultadoReenvio> enviando = hook(std::move(intento));
            co_return co_await std::move(enviando);
        }
        QCoro::Task<ResultadoReenvio> enviando = reenviar(std::move(intento));
        // Awaited inside the try block: returning the task unawaited would let its exceptions pass
        // the handler below.
        co_return co_await std::move(enviando);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo enviar de nuevo un documento incierto"), errorText(e));
        co_return con(R::error, errorText(e));
    }
}

QCoro::Task<ReenvioIncierto::ResultadoReenvio> ReenvioIncierto::reenviar(IntentoModel intento) {
    if (!intento.id || !(intento.tipo == IntentoModel::kFactura || intento.esNota()))
        co_return con(R::error, QStringLiteral("Solo una factura o una nota de crédito se envía de nuevo."));
    // Another press or the connectivity pass may have settled it meanwhile.
    QCoro::Task<std::optional<IntentoModel>> leyendo = incierto(*intento.id);
    std::optional<IntentoModel> actual = co_await std::move(leyendo);
    if (!actual) co_return con(R::yaAsentada, QString());
    if (actual->solicitud) {
        // The request as it went out, sent again by the issuing road under its turn.
        const QString numero = actual->numero;
        // The entry is moved away here, which is why its number was copied first for the log line.
        QCoro::Task<DocumentIssuer::ResultadoEmision> enviando =
            DocumentIssuer::reenviarIncierto(std::move(*actual));
        const DocumentIssuer::ResultadoEmision e = co_await std::move(enviando);
        const QString texto = e.fallo ? e.fallo->message() : e.texto;
        // Starts as an error, so any issuer outcome the switch does not name is reported as one.
        ResultadoReenvio r = con(R::error, texto);
        switch (e.resultado) {
            case DocumentIssuer::Resultado::autorizada:
            // The document was authorised even though the answer could not be read, so it must not
            // be offered for sending again.
            case DocumentIssuer::Resultado::autorizadaIlegible:
                r = con(R::autorizada, texto);
                break;
            case DocumentIssuer::Resultado::porVerificar:
                r = con(R::porVerificar, texto);
                break;
            case DocumentIssuer::Resultado::rechazada:
                r = con(R::terminada, texto);
                break;
            case DocumentIssuer::Resultado::porConfirmar:
                r = con(R::sigueIncierta, texto);
                break;
            default:
                break;
        }
        if (r.resultado != R::autorizada)
            appLog().warning(QStringLiteral("Envío repetido del documento ") + numero, r.texto);
        co_return r;
    }
    // An entry of an earlier version recorded no request: it is rebuilt from the journal's document
    // under the entry's own number.
    QCoro::Task<IssuingGuard::Turn> esperando = IssuingGuard::issue();
    // Held by name until the coroutine ends, so the turn covers both the sending and the journal
    // write that follows it.
    IssuingGuard::Turn turno = co_await std::move(esperando);
    // Read a second time because the wait for the turn may have been long: if whoever held it
    // settled this entry, sending now would repeat a finished document.
    QCoro::Task<std::optional<IntentoModel>> releyendo = incierto(*intento.id);
    actual = co_await std::move(releyendo);
    if (!actual) co_return con(R::yaAsentada, QString());
    // Passed as a copy, since the log line below still needs the entry's number.
    QCoro::Task<ResultadoReenvio> enviando = enviar(*actual);
    const ResultadoReenvio r = co_await std::move(enviando);
    if (r.resultado != R::yaAsentada && r.resultado != R::autorizada)
        appLog().warning(QStringLiteral("Envío repetido del documento ") + actual->numero, r.texto);
    co_return r;
}
