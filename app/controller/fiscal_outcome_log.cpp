/*
 * Turns the result of issuing or cancelling a fiscal document into one line of Spanish text and
 * writes it to the application log at info level. The desenlace overloads turn the outcome into a
 * phrase, the linea functions build the text around it without logging, and the registrar
 * functions log what those return. An issuing outcome without a phrase travels as an empty line
 * and is not logged, while a cancellation is logged whatever its outcome.
 */
#include "controller/fiscal_outcome_log.h"

#include "utils/logger.h"

namespace {

using Emision = DocumentIssuer::Resultado;
using Anulacion = DocumentCanceller::Resultado;

// What became of an issued document, in the log's words; none for the refusals made before
// anything was numbered or sent (no line, nobody signed in, a sale already under way).
std::optional<QString> desenlace(Emision resultado) {
    // There is no default label, so a compiler that checks enum switches can point out an
    // enumerator added later. Until it gets a case, such a value is logged by its number: 42 would
    // give "resultado 42".
    switch (resultado) {
        case Emision::autorizada:
            return QStringLiteral("autorizada");
        case Emision::fueraDeLinea:
            return QStringLiteral("emitida fuera de línea, por enviar");
        case Emision::rechazada:
            return QStringLiteral("rechazada por el servicio");
        case Emision::numeroUsado:
            return QStringLiteral("rechazada: el número ya estaba usado");
        case Emision::errorConexion:
            return QStringLiteral("fallo del envío");
        case Emision::respuestaInvalida:
            return QStringLiteral("respuesta ilegible del servicio");
        case Emision::errorEstado:
            return QStringLiteral("respuesta de error del servicio");
        case Emision::autorizadaIlegible:
            return QStringLiteral("autorizada, documento del servicio ilegible");
        case Emision::porVerificar:
            return QStringLiteral("por verificar");
        case Emision::sinRespuesta:
            return QStringLiteral("sin respuesta del servicio");
        case Emision::porConfirmar:
            return QStringLiteral("por confirmar: enviada sin respuesta clara, número consumido");
        case Emision::yaEmitida:
            return QStringLiteral("ya emitida al reanudar, nada enviado");
        case Emision::fueraDeLineaRehusada:
            return QStringLiteral("sin respuesta; emisión fuera de línea rehusada");
        case Emision::firmaFallida:
            return QStringLiteral("firma fuera de línea fallida, nada guardado");
        case Emision::error:
            return QStringLiteral("error");
        case Emision::enCurso:
        case Emision::sinLineas:
        case Emision::nombreRequerido:
        case Emision::sinUsuario:
        case Emision::sinTipoPago:
            return std::nullopt;
    }
    return QStringLiteral("resultado %1").arg(int(resultado));
}

QString desenlace(Anulacion resultado) {
    switch (resultado) {
        case Anulacion::anulada:
            return QStringLiteral("anulada");
        case Anulacion::guardadoFallido:
            return QStringLiteral("anulada por el servicio, no guardada aquí");
        case Anulacion::rechazada:
            return QStringLiteral("anulación rechazada por el servicio");
        case Anulacion::noEnviada:
            return QStringLiteral("anulación no enviada");
        case Anulacion::fallo:
            return QStringLiteral("anulación fallida, sin efecto en el servicio");
        case Anulacion::porConfirmar:
            return QStringLiteral("anulación por confirmar");
    }
    return QStringLiteral("resultado %1").arg(int(resultado));
}

}  // namespace

QString lineaDeEmision(const QString& tipoDocumento, const DocumentIssuer::ResultadoEmision& r) {
    const std::optional<QString> que = desenlace(r.resultado);
    if (!que) return {};
    const QString numero = r.numero.isEmpty() ? QStringLiteral("sin número") : r.numero;
    // One arg call with three texts fills them in a single pass, so a "%1" inside the type or the
    // number is not taken for a placeholder. With an empty number, the phrase "error" and nothing
    // else set, the finished line is "Factura sin número: error; no guardada".
    QString linea = QStringLiteral("%1 %2: %3").arg(tipoDocumento, numero, *que);
    // The status is optional within an optional failure: a failure that carries no HTTP status
    // adds nothing here.
    if (r.fallo && r.fallo->statusCode()) linea += QStringLiteral(" (HTTP %1)").arg(*r.fallo->statusCode());
    if (r.documento)
        linea += QStringLiteral("; guardada con estado %1").arg(r.documento->estado);
    else
        linea += QStringLiteral("; no guardada");
    if (r.numeroConsumido) linea += QStringLiteral("; número consumido");
    // Only the fact is logged, here and for the print below; the texts held in falloPdf and
    // noImpreso stay out of the line.
    if (!r.falloPdf.isEmpty()) linea += QStringLiteral("; sin PDF");
    if (r.rutaPdf) linea += QStringLiteral("; PDF guardado");
    if (!r.noImpreso.isEmpty()) linea += QStringLiteral("; no impresa");
    return linea;
}

QString lineaDeAnulacion(const QString& numero, const DocumentCanceller::ResultadoAnulacion& r) {
    return QStringLiteral("Anulación del documento %1: %2")
        .arg(numero.isEmpty() ? QStringLiteral("sin número") : numero, desenlace(r.resultado));
}

void registrarEmision(const QString& tipoDocumento, const DocumentIssuer::ResultadoEmision& r) {
    const QString linea = lineaDeEmision(tipoDocumento, r);
    // Empty means that desenlace had no phrase for the outcome, so nothing is written.
    if (!linea.isEmpty()) appLog().info(linea);
}

void registrarAnulacion(const QString& numero, const DocumentCanceller::ResultadoAnulacion& r) {
    appLog().info(lineaDeAnulacion(numero, r));
}
