#include "invoice/document_issuer.h"
#include "service/backend/api/backend_timeouts.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QStringDecoder>
#include <memory>
#include <nlohmann/json.hpp>
#include <variant>

#include "helper/certificate_password.h"
#include "invoice/factura_json_generador.h"
#include "invoice/nota_credito_limites.h"
#include "invoice/pdf/invoice_pdf.h"
#include "invoice/provider/fep_api.h"
#include "invoice/provider/rfe_xml_builder.h"
#include "invoice/provider/rfe_xml_reader.h"
#include "model/respuesta_model.h"
#include "service/backend/http_exchange.h"
#include "service/database/database.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issuing_guard.h"
#include "service/printing/printing_service.h"
#include "service/printing/share_save.h"
#include "utils/json_text.h"
#include "utils/logger.h"

using nlohmann::ordered_json;
using Resultado = DocumentIssuer::Resultado;
using ResultadoEmision = DocumentIssuer::ResultadoEmision;

namespace {

QString tituloFallo(const QString& tipoDocumento) {
    return tipoDocumento == VentaModel::kTipoNotaCredito
               ? QStringLiteral("Fallo en las notas de credito")
               : QStringLiteral("Fallo en la emision de la factura");
}

QString numeroDocumento(const ordered_json& request) {
    return QString::fromStdString(request.at("gdgen").at("dnroDF").get<std::string>());
}

bool estadoDeExito(const EnvioFacturaException& fallo) {
    return fallo.statusCode() && *fallo.statusCode() >= 200 && *fallo.statusCode() <= 299;
}

// An answer that says "AUTORIZADO" but lacks its documents: the service did authorise the number.
bool autorizadaSinDocumentos(const EnvioFacturaException& fallo) {
    if (!estadoDeExito(fallo) || !fallo.details() || !fallo.details()->is_object()) return false;
    const auto message = fallo.details()->find("message");
    return message != fallo.details()->end() && message->is_string() &&
           message->get<std::string>() == "AUTORIZADO";
}

std::optional<QString> cufeDeRespuesta(const EnvioFacturaException& fallo) {
    if (!fallo.details() || !fallo.details()->is_object()) return std::nullopt;
    const auto cufe = fallo.details()->find("cufe");
    if (cufe == fallo.details()->end() || !cufe->is_string() || cufe->get<std::string>().empty())
        return std::nullopt;
    return QString::fromStdString(cufe->get<std::string>());
}

// Kept as an error answer, so the API log shows what the service said. A failure to keep it is
// logged and does not change the document's outcome.
QCoro::Task<void> guardarRespuesta(RespuestaModel respuesta) {
    try {
        QCoro::Task<void> guardando = Database().crearRepuesta(respuesta);
        co_await std::move(guardando);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo guardar la respuesta de error del servicio"),
                        errorText(e));
    }
}

RespuestaModel respuestaIlegible(const QString& texto, std::optional<int64_t> idVenta) {
    RespuestaModel respuesta;
    respuesta.idVenta = idVenta;
    respuesta.fecha = QDateTime::currentDateTime();
    respuesta.statusCode = QStringLiteral("200");
    respuesta.message = QStringLiteral("La factura autorizada no se pudo leer.");
    respuesta.errors = QStringList{texto};
    return respuesta;
}

// An authorisation whose document could not be read: its status, the reader's message and the
// answer as it came, so the authorised document can be looked up with the service.
RespuestaModel respuestaAutorizadaIlegible(const ResultadoEmision& r, std::optional<int64_t> idVenta) {
    if (!r.fallo) return respuestaIlegible(r.texto, idVenta);
    RespuestaModel respuesta = respuestaDeErrorDeEnvio(*r.fallo, QDateTime::currentDateTime(), idVenta);
    QStringList errors = respuesta.errors.value_or(QStringList());
    if (r.fallo->details()) {
        const QString crudo = textFormQ(*r.fallo->details());
        if (!errors.contains(crudo)) errors << crudo;
    }
    respuesta.errors = std::move(errors);
    return respuesta;
}

// An authorisation that names no CUFE: its status and the answer as it came, so the document can be
// looked up with the service.
RespuestaModel respuestaSinCufe(int status, const ordered_json& answer, std::optional<int64_t> idVenta,
                                const QString& detalle) {
    RespuestaModel respuesta;
    respuesta.idVenta = idVenta;
    respuesta.fecha = QDateTime::currentDateTime();
    respuesta.statusCode = QString::number(status);
    respuesta.message = QStringLiteral("AUTORIZADO sin CUFE: ") + detalle + u'.';
    respuesta.errors = QStringList{textFormQ(answer)};
    return respuesta;
}

// The record kept when a number is consumed without its document: what is known of the attempt, so
// the number can be checked with the service.
RespuestaModel constanciaPorVerificar(const QString& numero, const QString& detalle) {
    RespuestaModel respuesta;
    respuesta.fecha = QDateTime::currentDateTime();
    respuesta.message =
        QStringLiteral("Documento %1 por verificar: se envió y no hubo respuesta clara.").arg(numero);
    respuesta.errors = QStringList{detalle};
    return respuesta;
}

QString textoPorVerificar(const QString& numero) {
    return QStringLiteral(
               "El documento %1 pudo quedar autorizado en el servicio: su número no se volverá a "
               "usar. Verifique ese número con el proveedor antes de emitirlo de nuevo.")
        .arg(numero);
}

// A request that was written and got no clear answer: set aside under its number until the very same
// request, sent again, settles it.
QString conPorConfirmar(bool esNota, const QString& numero, const QString& detalle) {
    const QString texto =
        (esNota ? QStringLiteral("La nota de crédito %1") : QStringLiteral("La factura %1")).arg(numero) +
        QStringLiteral(
            " quedó por confirmar: se envió y no hubo respuesta clara, así que el servicio pudo "
            "autorizarla. Su número no se usará para otro documento. Emita de nuevo para enviar el "
            "mismo documento con el mismo número y conocer el resultado; no se emitirá otro.");
    return detalle.isEmpty() ? texto : texto + QStringLiteral(" (") + detalle + u')';
}

QString conPorVerificar(const QString& numero, const QString& detalle) {
    return detalle.isEmpty() ? textoPorVerificar(numero)
                             : textoPorVerificar(numero) + QStringLiteral(" (") + detalle + u')';
}

// A document the service said it authorised without naming its CUFE: stored, so never sent again,
// and to be checked with the provider by its number.
QString textoGuardadoPorVerificar(bool esNota, const QString& numero, const QString& detalle) {
    const QString texto =
        (esNota ? QStringLiteral("La nota de crédito %1") : QStringLiteral("La factura %1")).arg(numero) +
        QStringLiteral(
            " quedó guardada por verificar: el servicio la autorizó sin indicar su CUFE y no "
            "se generó su PDF. Verifique ese número con el proveedor; no se enviará de nuevo.");
    return detalle.isEmpty() ? texto : texto + QStringLiteral(" (") + detalle + u')';
}

// What became of the PDF of a stored document.
struct Entrega {
    QString fallo;                // it could not be built or saved
    std::optional<QString> ruta;  // where it was saved
    QString noImpreso;            // why it was not printed
};

// Builds the PDF, shares it under the document number, then prints it when a printer is given.
QCoro::Task<Entrega> entregarPdf(Invoice invoice, bool posterior, std::optional<PapelConfig> papel,
                                 QString numero, std::optional<QString> impresora,
                                 std::optional<FacturaCorregida> corregida = std::nullopt) {
    Entrega entrega;
    QByteArray pdf;
    try {
        QCoro::Task<QByteArray> construyendo =
            buildPdf(std::move(invoice), posterior, std::move(papel), std::move(corregida));
        pdf = co_await std::move(construyendo);
        QCoro::Task<std::optional<QString>> compartiendo =
            shareSave(pdf, numero, DocumentIssuer::options().pdfFolder);
        entrega.ruta = co_await std::move(compartiendo);
    } catch (const std::exception& e) {
        entrega.fallo = errorText(e);
        co_return entrega;
    }
    if (impresora) {
        try {
            QCoro::Task<QString> imprimiendo = printIssuedPdf(numero, pdf, *impresora);
            entrega.noImpreso = co_await std::move(imprimiendo);
        } catch (const std::exception& e) {
            entrega.noImpreso = errorText(e);
        }
    }
    co_return entrega;
}

// The invoice a credit note corrects, as its PDF names it.
std::optional<FacturaCorregida> facturaCorregida(const DocumentIssuer::Documento& d) {
    if (d.tipoDocumento != VentaModel::kTipoNotaCredito || !d.referenciada) return std::nullopt;
    return FacturaCorregida{d.referenciada->numeroFactura.value_or(QString()), d.referenciada->cufe};
}

void anotarEntrega(ResultadoEmision& r, const Entrega& entrega) {
    r.falloPdf = entrega.fallo;
    r.rutaPdf = entrega.ruta;
    r.noImpreso = entrega.noImpreso;
}

// A document on its road once its attempt is in the journal. Its steps are coroutines that share it
// through a std::shared_ptr each holds by value, so it lives as long as the last step that uses it.
struct Recorrido {
    DocumentIssuer::Documento d;
    ResultadoEmision r;
    bool esNota = false;
    std::optional<PapelConfig> papel;
    int64_t intento = 0;
    // Closed by the write that stores the document or consumes its number; otherwise at the end.
    bool asentado = false;
    // The very same request of an uncertain attempt sent again: its number is consumed already, and
    // nothing but a clear answer settles it.
    bool reenvio = false;

    void tiendaCambiada() const {
        if (d.tiendaCambiada) d.tiendaCambiada();
    }
};

// What came of the request: the service's authorisation (FacturaAutorizada), or one of these.
struct FalloConexion {  // an unexpected failure inside the submitter
    EnvioFacturaException fallo;
};
struct RespuestaInvalida {  // an answer that is not JSON or lacks its documents
    EnvioFacturaException fallo;
};
struct Rechazo {  // the service refused the document
    EnvioFacturaException fallo;
};
struct ErrorEstado {  // an error status with a JSON answer
    EnvioFacturaException fallo;
};
struct SinRespuesta {  // no HTTP status came back
    QString texto;
    bool llego = true;  // whether the request may have reached the service
};
struct Ilegible {  // the authorised document could not be read
    QString texto;
};
using Envio = std::variant<FacturaAutorizada, FalloConexion, RespuestaInvalida, Rechazo, ErrorEstado,
                           SinRespuesta, Ilegible>;

// Sends the request once and tells what came of it; other failures reach the caller.
QCoro::Task<Envio> enviar(ordered_json request, QString subscriptionKey) {
    try {
        // Each call is made into a named task before it is awaited: GCC 12 mishandles temporaries
        // (the key, a layout, an event) inside a co_await expression.
        QCoro::Task<FacturaAutorizada> enviando = enviarFacturaAFepApi(
            std::move(request), std::move(subscriptionKey), BackendTimeouts::current().invoice);
        co_return co_await std::move(enviando);
    } catch (const ConexionFacturaException& e) {
        co_return FalloConexion{e};
    } catch (const RespuestaInvalidaFacturaException& e) {
        co_return RespuestaInvalida{e};
    } catch (const AutorizacionInvalidaException& e) {
        co_return Rechazo{e};
    } catch (const EnvioFacturaException& e) {
        co_return ErrorEstado{e};
    } catch (const TransportFailure& e) {
        co_return SinRespuesta{errorText(e), e.mayHaveReached()};
    } catch (const RfeParseError& e) {
        co_return Ilegible{errorText(e)};
    } catch (const RfeTypeError& e) {
        co_return Ilegible{errorText(e)};
    }
}

void anotarFallo(Recorrido& x, const EnvioFacturaException& fallo) {
    x.r.fallo = fallo;
    appLog().severe(tituloFallo(x.d.tipoDocumento), fallo.toString());
}

// The document stays stored with its number; only its PDF is missing.
void avisarFalloPdf(const ResultadoEmision& r) {
    if (r.falloPdf.isEmpty()) return;
    appLog().severe(QStringLiteral("Fallo al generar o imprimir el PDF de la factura ") + r.numero,
                    r.falloPdf);
}

// Stores a document the service authorised together with the advanced sequence, closing its attempt.
QCoro::Task<void> guardarAutorizada(std::shared_ptr<Recorrido> recorrido,
                                    QString resultado = QStringLiteral("guardado")) {
    Recorrido& x = *recorrido;
    QCoro::Task<AttemptJournal::Guardado> guardando =
        x.reenvio
            ? AttemptJournal::guardarReenviado(x.d.venta, x.intento,
                                               QStringLiteral("enviado de nuevo: ") + resultado)
            : AttemptJournal::guardarDocumento(x.d.venta, x.intento, std::move(resultado), x.d.bajarStock);
    AttemptJournal::Guardado guardado = co_await std::move(guardando);
    x.r.documento = std::move(guardado.documento);
    x.r.falloStock = std::move(guardado.falloStock);
    x.asentado = true;
    x.tiendaCambiada();
}

// Consumes the number with the record of the attempt in one transaction, then says so. The attempt
// stays in the journal as uncertain.
QCoro::Task<void> consumir(std::shared_ptr<Recorrido> recorrido, RespuestaModel constancia) {
    Recorrido& x = *recorrido;
    QCoro::Task<void> consumiendo =
        AttemptJournal::consumirNumero(x.r.numero, std::move(constancia), x.intento);
    co_await std::move(consumiendo);
    x.tiendaCambiada();
    x.r.numeroConsumido = true;
    x.asentado = true;
}

// The offline road of an invoice that got no answer: asked for when the receiver is not already the
// final consumer, then signed here and stored for a later submission under the same number.
QCoro::Task<void> porFueraDeLinea(std::shared_ptr<Recorrido> recorrido) {
    Recorrido& x = *recorrido;
    VentaModel& venta = x.d.venta;
    ResultadoEmision& r = x.r;
    const QString numero = r.numero;
    if (venta.tipoReceptor != QLatin1String("02")) {
        if (!x.d.confirmarFueraDeLinea) co_return;
        QCoro::Task<std::optional<bool>> preguntando = x.d.confirmarFueraDeLinea();
        const std::optional<bool> acepta = co_await std::move(preguntando);
        if (!acepta) co_return;
        if (!*acepta) {
            r.resultado = Resultado::fueraDeLineaRehusada;
            co_return;
        }
    }
    venta.consumidorFinal = QStringLiteral("CONSUMIDOR FINAL");
    venta.tipoReceptor = QStringLiteral("02");
    venta.cliente = std::nullopt;
    venta.numeroFactura = numero;
    QCoro::Task<QByteArray> firmando =
        DocumentIssuer::generarXMLFirmado(venta, DocumentIssuer::options().signer);
    const QByteArray firmado = co_await std::move(firmando);
    const std::optional<QString> cufe =
        firmado.isEmpty() ? std::nullopt : DocumentIssuer::obtenerDatoXml(firmado);
    if (!cufe || cufe->isEmpty()) {
        // Nothing is stored; the number is consumed only when the request may have reached the
        // service (the road's end sees to it).
        r.resultado = Resultado::firmaFallida;
        co_return;
    }
    venta.esSincronizado = false;
    venta.setXmlFirmado(firmado);
    venta.cufe = *cufe;
    venta.estado = almacenado(EstadoDocumento::pendiente);
    QCoro::Task<AttemptJournal::Guardado> guardando =
        AttemptJournal::guardarDocumento(venta, x.intento, QStringLiteral("guardado"), x.d.bajarStock);
    AttemptJournal::Guardado guardado = co_await std::move(guardando);
    r.documento = std::move(guardado.documento);
    r.falloStock = std::move(guardado.falloStock);
    x.asentado = true;
    r.resultado = Resultado::fueraDeLinea;
    x.tiendaCambiada();
    try {
        Invoice invoice = parseInvoiceFromXml(QString::fromUtf8(firmado));
        QCoro::Task<Entrega> entregando =
            entregarPdf(std::move(invoice), true, x.papel, numero, x.d.impresora);
        const Entrega entrega = co_await std::move(entregando);
        anotarEntrega(r, entrega);
    } catch (const std::exception& e) {
        r.falloPdf = errorText(e);
    }
}

// The service said "AUTORIZADO" but its document cannot be read (r.texto says why): the number is
// the service's, and the document is stored with its lines in the transaction that closes its
// attempt. When the answer names the CUFE it is authorised and only its PDF is missing; otherwise it
// is stored "por verificar" and the user told to check it with the provider.
QCoro::Task<void> autorizadaSinLeer(std::shared_ptr<Recorrido> recorrido, std::optional<QString> cufe) {
    Recorrido& x = *recorrido;
    ResultadoEmision& r = x.r;
    const QString& numero = r.numero;
    QCoro::Task<void> anotando = AttemptJournal::anotarAutorizacion(x.intento, cufe);
    co_await std::move(anotando);
    AttemptJournal::paso(AttemptJournal::Paso::respondido);
    x.d.venta.numeroFactura = numero;
    x.d.venta.cufe = cufe.value_or(QStringLiteral("NA"));
    x.d.venta.estado = almacenado(cufe ? EstadoDocumento::autorizada : EstadoDocumento::porVerificar);
    QCoro::Task<void> guardando =
        guardarAutorizada(recorrido, cufe ? QStringLiteral("guardado")
                                          : QStringLiteral("autorizado sin CUFE: guardado por verificar"));
    co_await std::move(guardando);
    appLog().severe(tituloFallo(x.d.tipoDocumento),
                    QStringLiteral("El documento ") + numero +
                        (cufe ? QStringLiteral(" fue autorizado y quedó guardado, pero no se pudo leer: ")
                              : QStringLiteral(" fue autorizado sin CUFE y quedó guardado por verificar; "
                                               "no se pudo leer: ")) +
                        r.texto);
    QCoro::Task<void> guardandoRespuesta = guardarRespuesta(respuestaAutorizadaIlegible(r, r.documento->id));
    co_await std::move(guardandoRespuesta);
    if (cufe) {
        r.resultado = Resultado::autorizadaIlegible;
        r.falloPdf = r.texto;
    } else {
        r.resultado = Resultado::porVerificar;
        r.texto = textoGuardadoPorVerificar(x.esNota, numero, r.texto);
    }
}

// Authorised, yet neither its document nor the answer names its CUFE: stored "por verificar", as an
// authorisation whose document cannot be read.
QCoro::Task<void> autorizadaSinCufe(std::shared_ptr<Recorrido> recorrido, FacturaAutorizada autorizada) {
    Recorrido& x = *recorrido;
    const QString& numero = x.r.numero;
    x.d.venta.cufe = QStringLiteral("NA");
    x.d.venta.estado = almacenado(EstadoDocumento::porVerificar);
    QCoro::Task<void> guardando =
        guardarAutorizada(recorrido, QStringLiteral("autorizado sin CUFE: guardado por verificar"));
    co_await std::move(guardando);
    x.r.resultado = Resultado::porVerificar;
    const QString detalle = QStringLiteral("el documento autorizado no indica su CUFE");
    appLog().severe(tituloFallo(x.d.tipoDocumento),
                    QStringLiteral("El documento ") + numero +
                        QStringLiteral(" fue autorizado sin CUFE y quedó guardado por verificar"));
    QCoro::Task<void> guardandoRespuesta = guardarRespuesta(
        respuestaSinCufe(autorizada.statusCode, autorizada.data, x.r.documento->id, detalle));
    co_await std::move(guardandoRespuesta);
    x.r.texto = textoGuardadoPorVerificar(x.esNota, numero, detalle);
}

QCoro::Task<void> tratar(std::shared_ptr<Recorrido> recorrido, FacturaAutorizada autorizada) {
    Recorrido& x = *recorrido;
    const std::optional<QString> cufe = cufeAutorizado(autorizada);
    QCoro::Task<void> anotando = AttemptJournal::anotarAutorizacion(x.intento, cufe);
    co_await std::move(anotando);
    AttemptJournal::paso(AttemptJournal::Paso::respondido);
    x.d.venta.numeroFactura = x.r.numero;
    if (!cufe) {
        QCoro::Task<void> guardando = autorizadaSinCufe(recorrido, std::move(autorizada));
        co_await std::move(guardando);
        co_return;
    }
    x.d.venta.cufe = *cufe;
    x.d.venta.estado = almacenado(EstadoDocumento::autorizada);
    QCoro::Task<void> guardando = guardarAutorizada(recorrido);
    co_await std::move(guardando);
    x.r.resultado = Resultado::autorizada;
    QCoro::Task<Entrega> entregando = entregarPdf(std::move(autorizada.datosFactura), false, x.papel,
                                                  x.r.numero, x.d.impresora, facturaCorregida(x.d));
    const Entrega entrega = co_await std::move(entregando);
    anotarEntrega(x.r, entrega);
    avisarFalloPdf(x.r);
}

QCoro::Task<void> tratar(std::shared_ptr<Recorrido> recorrido, FalloConexion envio) {
    Recorrido& x = *recorrido;
    anotarFallo(x, envio.fallo);
    x.r.resultado = Resultado::errorConexion;
    co_return;
}

QCoro::Task<void> tratar(std::shared_ptr<Recorrido> recorrido, RespuestaInvalida envio) {
    Recorrido& x = *recorrido;
    anotarFallo(x, envio.fallo);
    if (autorizadaSinDocumentos(envio.fallo)) {
        x.r.texto = envio.fallo.message();
        QCoro::Task<void> guardando = autorizadaSinLeer(recorrido, cufeDeRespuesta(envio.fallo));
        co_await std::move(guardando);
        co_return;
    }
    // An answer with a success status that cannot be read may carry an authorisation: its number is
    // never used again, and what the service said is kept.
    x.r.resultado = Resultado::respuestaInvalida;
    if (!estadoDeExito(envio.fallo)) co_return;
    QCoro::Task<void> consumiendo = consumir(recorrido, respuestaDeErrorDeEnvio(envio.fallo));
    co_await std::move(consumiendo);
}

QCoro::Task<void> tratar(std::shared_ptr<Recorrido> recorrido, Rechazo envio) {
    Recorrido& x = *recorrido;
    anotarFallo(x, envio.fallo);
    x.r.resultado = Resultado::rechazada;
    if (!numeroYaUsado(envio.fallo)) co_return;
    // The service holds this number already (an answer lost, a process ended before its commit): the
    // sequence moves past it and the next press takes a free one.
    QCoro::Task<QString> saltando = AttemptJournal::saltarNumeroUsado(x.r.numero, x.intento);
    const QString siguiente = co_await std::move(saltando);
    x.asentado = true;
    x.tiendaCambiada();
    x.r.resultado = Resultado::numeroUsado;
    x.r.texto = siguiente;
    appLog().warning(QStringLiteral("El servicio ya tenía el número ") + x.r.numero +
                     QStringLiteral("; el secuencial de la tienda pasa a ") + siguiente);
}

QCoro::Task<void> tratar(std::shared_ptr<Recorrido> recorrido, ErrorEstado envio) {
    Recorrido& x = *recorrido;
    anotarFallo(x, envio.fallo);
    x.r.resultado = Resultado::errorEstado;
    QCoro::Task<void> guardando = guardarRespuesta(respuestaDeErrorDeEnvio(envio.fallo));
    co_await std::move(guardando);
}

QCoro::Task<void> tratar(std::shared_ptr<Recorrido> recorrido, SinRespuesta envio) {
    Recorrido& x = *recorrido;
    ResultadoEmision& r = x.r;
    r.texto = envio.texto;
    if (envio.llego) {
        // The request was written: the service may hold the document. It is set aside under its
        // number as an uncertain attempt, to be settled by sending the very same request again; never
        // issued offline, which would give one sale a second CUFE.
        QCoro::Task<void> consumiendo = consumir(recorrido, constanciaPorVerificar(r.numero, r.texto));
        co_await std::move(consumiendo);
        r.resultado = Resultado::porConfirmar;
        appLog().severe(tituloFallo(x.d.tipoDocumento),
                        QStringLiteral("El documento ") + r.numero +
                            QStringLiteral(" quedó por confirmar con el servicio: ") + r.texto);
        co_return;
    }
    r.resultado = Resultado::sinRespuesta;
    // Nothing reached the service. A credit note has no offline road, whoever asks for one.
    if (!x.d.fueraDeLinea || x.esNota) {
        appLog().severe(tituloFallo(x.d.tipoDocumento), r.texto);
    } else {
        appLog().warning(QStringLiteral("Fallo en la emision de la factura haciendo factura posterior"),
                         r.texto);
        QCoro::Task<void> fueraDeLinea = porFueraDeLinea(recorrido);
        co_await std::move(fueraDeLinea);
    }
    avisarFalloPdf(r);
}

QCoro::Task<void> tratar(std::shared_ptr<Recorrido> recorrido, Ilegible envio) {
    Recorrido& x = *recorrido;
    x.r.texto = std::move(envio.texto);
    QCoro::Task<void> guardando = autorizadaSinLeer(recorrido, std::nullopt);
    co_await std::move(guardando);
}

// An attempt an earlier run (or a failure of this one) left open is settled before a number is read:
// its number may be the service's. What was settled may be this very sale or note, authorised by an
// earlier press whose storing failed: nothing new is sent until the user has seen it. Empty when
// nothing was open.
QCoro::Task<QString> asentarAbiertos() {
    QCoro::Task<QStringList> asentando = AttemptJournal::asentar(true);
    const QStringList asentados = co_await std::move(asentando);
    if (asentados.isEmpty()) co_return QString();
    co_return asentados.join(u'\n') +
        QStringLiteral(
            "\nNo se envió un documento nuevo: revise la venta y emita de nuevo si "
            "corresponde.");
}

// The store the document is sent for. A document the store could not keep once authorised is not
// sent at all; nor is one whose number the issued-number record could not keep, or already holds,
// which the journal entry's opening checks on the storage thread.
QCoro::Task<TiendaModel> tiendaParaEnviar() {
    const std::optional<TiendaModel> tienda = co_await Database().obtenerTienda();
    if (!tienda) throw std::runtime_error("No hay tienda configurada");
    Database::comprobarQueAvanza(tienda->secuencial);
    co_return *tienda;
}

QCoro::Task<ResultadoEmision> recorrer(DocumentIssuer::Documento documento) {
    const auto recorrido = std::make_shared<Recorrido>();
    Recorrido& x = *recorrido;
    x.d = std::move(documento);
    x.esNota = x.d.tipoDocumento == VentaModel::kTipoNotaCredito;
    VentaModel& venta = x.d.venta;
    venta.tipoDocumento = x.esNota ? std::optional<QString>(VentaModel::kTipoNotaCredito) : std::nullopt;
    QCoro::Task<QString> asentando = asentarAbiertos();
    if (QString asentados = co_await std::move(asentando); !asentados.isEmpty()) {
        x.r.resultado = Resultado::error;
        x.r.texto = std::move(asentados);
        co_return x.r;
    }
    if (x.esNota) {
        if (!x.d.referenciada) throw std::runtime_error("La nota de crédito no indica su factura.");
        // Checked here, under the turn, so no other note for the same invoice is issued meanwhile.
        // The note as it passed its bounds: the last units of a line take exactly what it has left.
        QCoro::Task<NotaComprobada> comprobando = comprobarNotaCredito(venta, *x.d.referenciada);
        NotaComprobada comprobada = co_await std::move(comprobando);
        venta = std::move(comprobada.nota);
        venta.facturaId = comprobada.factura.id;
        venta.facturaCufe = comprobada.factura.cufe;
    }

    QCoro::Task<ordered_json> generando = facturaJsonGenerador(x.d.referenciada, x.d.tipoDocumento, venta);
    const ordered_json request = co_await std::move(generando);
    x.r.numero = numeroDocumento(request);
    // The log writer masks the receiver's data in every line while this document is on its road.
    const LogPersonalData receptor = LogPersonalData::ofReceiver(request);
    QCoro::Task<TiendaModel> leyendo = tiendaParaEnviar();
    const TiendaModel tienda = co_await std::move(leyendo);
    appLog().warning(QStringLiteral("JSON generado:"), QString::fromStdString(request.dump()));
    x.papel = x.d.papelDeTienda ? DocumentIssuer::papelDeTienda(tienda) : std::nullopt;

    IntentoModel registro = AttemptJournal::de(x.esNota ? IntentoModel::kNotaCredito : IntentoModel::kFactura,
                                               x.r.numero, venta, tienda);
    if (x.d.referenciada) registro.facturaNumero = x.d.referenciada->numeroFactura;
    // The very request, so that an unclear answer is settled by sending it again unchanged.
    registro.solicitud = QString::fromStdString(request.dump());
    QCoro::Task<IntentoModel> registrando = AttemptJournal::abrir(std::move(registro), tienda.secuencial);
    x.intento = *(co_await std::move(registrando)).id;
    AttemptJournal::paso(AttemptJournal::Paso::registrado);

    QCoro::Task<Envio> enviando = enviar(request, tienda.subscriptionKey);
    Envio envio = co_await std::move(enviando);
    AttemptJournal::paso(AttemptJournal::Paso::enviado);
    QCoro::Task<void> tratando =
        std::visit([&recorrido](auto& e) { return tratar(recorrido, std::move(e)); }, envio);
    co_await std::move(tratando);
    if (!x.asentado) {
        // A clear refusal, or a request that never reached the service: nothing of it is the service's.
        QCoro::Task<void> cerrando = AttemptJournal::cerrar(
            x.intento, QStringLiteral("sin documento: ") + (x.r.fallo ? x.r.fallo->message() : x.r.texto));
        co_await std::move(cerrando);
    }
    if (x.r.resultado == Resultado::porConfirmar) {
        x.r.intento = x.intento;
        x.r.texto = conPorConfirmar(x.esNota, x.r.numero, x.r.texto);
    } else if (x.r.numeroConsumido)
        x.r.texto = conPorVerificar(x.r.numero, x.r.texto);
    co_return x.r;
}

// An answer to the very same request sent again. Only a clear answer settles the attempt: an
// authorisation stores the document (an invoice lowering its stock once), "number already
// authorised" stores it "por verificar" (the service holds this very document), a refusal closes it
// with nothing stored. Anything else leaves it as it was, uncertain under its number.
QCoro::Task<void> tratarReenvio(std::shared_ptr<Recorrido> recorrido, Envio envio) {
    Recorrido& x = *recorrido;
    if (auto* autorizada = std::get_if<FacturaAutorizada>(&envio)) {
        QCoro::Task<void> tratando = tratar(recorrido, std::move(*autorizada));
        co_await std::move(tratando);
        co_return;
    }
    if (auto* ilegible = std::get_if<Ilegible>(&envio)) {
        QCoro::Task<void> tratando = tratar(recorrido, std::move(*ilegible));
        co_await std::move(tratando);
        co_return;
    }
    if (auto* invalida = std::get_if<RespuestaInvalida>(&envio);
        invalida && autorizadaSinDocumentos(invalida->fallo)) {
        QCoro::Task<void> tratando = tratar(recorrido, std::move(*invalida));
        co_await std::move(tratando);
        co_return;
    }
    if (auto* rechazo = std::get_if<Rechazo>(&envio)) {
        anotarFallo(x, rechazo->fallo);
        if (numeroYaUsado(rechazo->fallo)) {
            QCoro::Task<AttemptJournal::Guardado> guardando = AttemptJournal::guardarNumeroUsado(x.intento);
            AttemptJournal::Guardado guardado = co_await std::move(guardando);
            x.r.documento = std::move(guardado.documento);
            x.r.falloStock = std::move(guardado.falloStock);
            x.asentado = true;
            x.tiendaCambiada();
            x.r.resultado = Resultado::porVerificar;
            x.r.texto = textoGuardadoPorVerificar(
                x.esNota, x.r.numero, QStringLiteral("el servicio ya tenía ese número: es este documento"));
            co_return;
        }
        // A clear refusal: the service holds nothing of it; the attempt closes at the road's end.
        x.r.resultado = Resultado::rechazada;
        co_return;
    }
    // No clear answer again: still uncertain, nothing written.
    x.asentado = true;
    x.r.numeroConsumido = true;
    x.r.resultado = Resultado::porConfirmar;
    if (const auto* sin = std::get_if<SinRespuesta>(&envio))
        x.r.texto = sin->texto;
    else if (const auto* i = std::get_if<RespuestaInvalida>(&envio))
        x.r.texto = i->fallo.message();
    else if (const auto* e = std::get_if<ErrorEstado>(&envio))
        x.r.texto = e->fallo.message();
    else if (const auto* c = std::get_if<FalloConexion>(&envio))
        x.r.texto = c->fallo.message();
    appLog().severe(tituloFallo(x.d.tipoDocumento), QStringLiteral("El documento ") + x.r.numero +
                                                        QStringLiteral(" sigue por confirmar: ") + x.r.texto);
}

QCoro::Task<ResultadoEmision> reenviar(IntentoModel pedido) {
    const auto recorrido = std::make_shared<Recorrido>();
    Recorrido& x = *recorrido;
    std::optional<IntentoModel> intento;
    if (pedido.id) {
        QCoro::Task<std::optional<IntentoModel>> leyendo = AttemptJournal::abierto(*pedido.id);
        intento = co_await std::move(leyendo);
    }
    x.r.numero = intento ? intento->numero : pedido.numero;
    // Settled meanwhile (by another press, the start, the connectivity pass): nothing to send.
    if (!intento || intento->estado != IntentoModel::kIncierto ||
        !(intento->tipo == IntentoModel::kFactura || intento->esNota()))
        throw std::runtime_error(
            (QStringLiteral("El documento ") + x.r.numero + QStringLiteral(" ya no está por confirmar."))
                .toStdString());
    if (!intento->solicitud || intento->solicitud->isEmpty())
        throw std::runtime_error(
            (QStringLiteral("El documento ") + x.r.numero +
             QStringLiteral(" no guarda la solicitud que se envió: verifíquelo con el proveedor por su "
                            "número."))
                .toStdString());
    const ordered_json request = ordered_json::parse(intento->solicitud->toStdString(), nullptr, false);
    if (!request.is_object())
        throw std::runtime_error(
            (QStringLiteral("La solicitud guardada del documento ") + x.r.numero +
             QStringLiteral(" no se puede leer: verifíquelo con el proveedor por su número."))
                .toStdString());
    x.reenvio = true;
    x.intento = *intento->id;
    x.esNota = intento->esNota();
    x.d.tipoDocumento = x.esNota ? VentaModel::kTipoNotaCredito : QStringLiteral("01");
    x.d.venta = AttemptJournal::documentoDe(*intento);
    x.d.venta.id = std::nullopt;
    x.d.venta.numeroFactura = intento->numero;
    x.d.venta.tipoDocumento = x.esNota ? std::optional<QString>(VentaModel::kTipoNotaCredito) : std::nullopt;
    if (x.esNota) {
        VentaModel referenciada;
        referenciada.id = intento->facturaId;
        referenciada.numeroFactura = intento->facturaNumero;
        referenciada.cufe = intento->facturaCufe.value_or(QStringLiteral("NA"));
        x.d.referenciada = std::move(referenciada);
    }
    const LogPersonalData receptor = LogPersonalData::ofReceiver(request);
    const std::optional<TiendaModel> tienda = co_await Database().obtenerTienda();
    if (!tienda) throw std::runtime_error("No hay tienda configurada");
    x.papel = x.esNota ? std::nullopt : DocumentIssuer::papelDeTienda(tienda);
    QCoro::Task<Envio> enviando = enviar(request, tienda->subscriptionKey);
    Envio envio = co_await std::move(enviando);
    AttemptJournal::paso(AttemptJournal::Paso::enviado);
    QCoro::Task<void> tratando = tratarReenvio(recorrido, std::move(envio));
    co_await std::move(tratando);
    if (!x.asentado) {
        QCoro::Task<void> cerrando = AttemptJournal::cerrar(
            x.intento, QStringLiteral("enviado de nuevo: ") + (x.r.fallo ? x.r.fallo->message() : x.r.texto));
        co_await std::move(cerrando);
    }
    if (x.r.resultado == Resultado::porConfirmar) {
        x.r.intento = x.intento;
        x.r.texto = conPorConfirmar(x.esNota, x.r.numero, x.r.texto);
    }
    co_return x.r;
}

}  // namespace

DocumentIssuer::Options& DocumentIssuer::options() {
    static Options values;
    return values;
}

QCoro::Task<ResultadoEmision> DocumentIssuer::emitir(Documento documento) {
    const QString titulo = tituloFallo(documento.tipoDocumento);
    QCoro::Task<IssuingGuard::Turn> esperando = IssuingGuard::issue(
        documento.tipoDocumento == VentaModel::kTipoNotaCredito ? QStringLiteral("una nota de crédito")
                                                                : QStringLiteral("una factura"));
    IssuingGuard::Turn turno = co_await std::move(esperando);
    ResultadoEmision r;
    try {
        QCoro::Task<ResultadoEmision> recorriendo = recorrer(std::move(documento));
        r = co_await std::move(recorriendo);
    } catch (const std::exception& e) {
        r.resultado = Resultado::error;
        r.texto = errorText(e);
    } catch (...) {
        r.resultado = Resultado::error;
        r.texto = QStringLiteral("error desconocido");
    }
    if (r.resultado == Resultado::error) appLog().severe(titulo, r.texto);
    co_return r;
}

QCoro::Task<ResultadoEmision> DocumentIssuer::reenviarIncierto(IntentoModel intento) {
    const bool esNota = intento.esNota();
    QCoro::Task<IssuingGuard::Turn> esperando =
        IssuingGuard::issue((esNota ? QStringLiteral("la nota de crédito ") : QStringLiteral("la factura ")) +
                            intento.numero + QStringLiteral(" por confirmar"));
    IssuingGuard::Turn turno = co_await std::move(esperando);
    ResultadoEmision r;
    r.numero = intento.numero;
    try {
        QCoro::Task<ResultadoEmision> reenviando = reenviar(std::move(intento));
        r = co_await std::move(reenviando);
    } catch (const std::exception& e) {
        r.resultado = Resultado::error;
        r.texto = errorText(e);
    } catch (...) {
        r.resultado = Resultado::error;
        r.texto = QStringLiteral("error desconocido");
    }
    if (r.resultado == Resultado::error)
        appLog().severe(tituloFallo(esNota ? VentaModel::kTipoNotaCredito : QStringLiteral("01")), r.texto);
    co_return r;
}

std::optional<PapelConfig> DocumentIssuer::papelDeTienda(const std::optional<TiendaModel>& tienda) {
    const std::optional<double> ancho = tienda ? tienda->anchoPapelMm : std::nullopt;
    const double margen = tienda ? tienda->margenIzqMm.value_or(0.0) : 0.0;
    if (!ancho && !(margen > 0)) return std::nullopt;
    const double letra = tienda ? tienda->tamanoLetraBase.value_or(7.0) : 7.0;
    return PapelConfig::termicaAncho(ancho.value_or(56.0), letra, margen);
}

QCoro::Task<QByteArray> DocumentIssuer::generarXMLFirmado(VentaModel venta, SignerOptions signer) {
    const ordered_json request =
        co_await facturaJsonGenerador(std::nullopt, QStringLiteral("01"), venta, QStringLiteral("03"));
    const QString xml = buildRfeXml(request);
    const std::optional<FirmaModel> firma = co_await Database().obtenerFirma();
    if (!firma) throw std::runtime_error("No hay un certificado de firma registrado.");
    if (!firma->passwordCifrado || !firma->iv || !firma->certificado)
        throw std::runtime_error("El certificado de firma registrado está incompleto.");
    const QString password = co_await aesDecryptString(*firma->passwordCifrado, *firma->iv, firma->usuarioId);
    const QByteArray certificado = QByteArray::fromBase64(firma->certificado->toLatin1());
    if (!firma->code || firma->code->trimmed().isEmpty()) {
        appLog().severe(QStringLiteral("Fallo en la ejecucion de la firma"),
                        QStringLiteral("El certificado no tiene código de seguridad."));
        co_return QByteArray();
    }
    QByteArray firmado;
    try {
        firmado = co_await firmarRfeWindows(certificado, password, *firma->code, xml, std::move(signer));
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo en la ejecucion de la firma"), errorText(e));
        firmado.clear();
    }
    co_return firmado;
}

std::optional<QString> DocumentIssuer::obtenerDatoXml(const QByteArray& firmado) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString texto = utf8(firmado);
    if (utf8.hasError()) {
        appLog().severe(QStringLiteral("Fallo en la lectura del XML"),
                        QStringLiteral("El documento no está en UTF-8 válido."));
        return std::nullopt;
    }
    try {
        const std::optional<QString> dId = firstElementText(texto, "dId");
        return dId ? std::optional<QString>(dId->trimmed()) : std::nullopt;
    } catch (const RfeParseError& e) {
        appLog().severe(QStringLiteral("Fallo en la lectura del XML"), QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}
