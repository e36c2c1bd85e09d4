#include "invoice/document_canceller.h"

#include <QStringList>
#include <variant>

#include "invoice/nota_credito_limites.h"
#include "service/backend/api/anulacion_api.h"
#include "service/backend/http_exchange.h"
#include "service/database/database.h"
#include "service/database/usuario_activo.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issuing_guard.h"
#include "utils/logger.h"

using nlohmann::ordered_json;
using Resultado = DocumentCanceller::Resultado;
using ResultadoAnulacion = DocumentCanceller::ResultadoAnulacion;

namespace {

const QString kFallo = QStringLiteral("Fallo en la anulacion");

QString numeroDe(const VentaModel& venta) {
    return venta.numeroFactura && !venta.numeroFactura->isEmpty() ? *venta.numeroFactura
                                                                  : QStringLiteral("(sin número)");
}

ResultadoAnulacion resultado(Resultado r, QString texto = {}, QString mensaje = {}) {
    return ResultadoAnulacion{r, std::move(texto), std::move(mensaje)};
}

// The document being cancelled, once its attempt is in the journal.
struct Enviada {
    VentaModel venta;
    int64_t intento = 0;
    IdentidadDocumento identidad;
};

// What the answer means, applied to the document it was sent for wherever its row is now, in one
// write with the attempt's close, so nothing written since it was listed is lost. Awaited: a
// cancellation is a fiscal fact.
QCoro::Task<void> guardarEstado(Enviada x, EventoDocumento evento, QString resultado) {
    QCoro::Task<AttemptJournal::Registro> escritura =
        AttemptJournal::registrarEstado(x.identidad, evento, false, x.intento, std::move(resultado));
    const AttemptJournal::Registro registro = co_await std::move(escritura);
    if (registro == AttemptJournal::Registro::ausente)
        appLog().warning(QStringLiteral("El documento %1 ya no está guardado; su estado no se escribió")
                             .arg(numeroDe(x.venta)));
    else if (registro == AttemptJournal::Registro::rehusado)
        appLog().warning(QStringLiteral("El estado del documento %1 no admite ese resultado; no cambió")
                             .arg(numeroDe(x.venta)));
}

// Why the stored document cannot be cancelled from here; none when it can.
QCoro::Task<std::optional<QString>> rehusoDelDocumento(VentaModel venta) {
    // The request names the document by its CUFE: one stored without it (an authorisation whose
    // answer did not name it) is looked up with the provider, and its CUFE entered here first.
    if (venta.cufe.trimmed().isEmpty() || venta.cufe == QLatin1String("NA"))
        co_return QStringLiteral(
            "El documento no tiene CUFE: no puede anularse todavía. Consulte su CUFE con el proveedor "
            "por su número y regístrelo con «Registrar CUFE»; después podrá anularlo.");
    // "Por verificar" holds the number at the service: it is treated as authorised.
    const std::optional<EstadoDocumento> estado = estadoDocumento(venta.estado);
    if (!estado || !puedeAnularse(*estado))
        co_return QStringLiteral("El documento %1 no está autorizado: no puede anularse.")
            .arg(numeroDe(venta));
    // An invoice and its credit note stand together: cancelling the invoice would leave the note
    // crediting a document that no longer exists.
    if (venta.esNotaCredito()) co_return std::nullopt;
    // Notes the service may hold (open or uncertain in the journal) count as notes.
    QCoro::Task<std::optional<Acreditado>> leyendo = acreditado(*venta.id);
    const std::optional<Acreditado> hecho = co_await std::move(leyendo);
    if (!hecho || hecho->notas.isEmpty()) co_return std::nullopt;
    co_return QStringLiteral("La factura %1 tiene notas de crédito (%2): no puede anularse.")
        .arg(numeroDe(venta), hecho->notas.join(QStringLiteral(", ")));
}

// Why the store cannot send a cancellation; none when it can.
std::optional<QString> rehusoDeLaTienda(const std::optional<TiendaModel>& tienda) {
    if (!tienda)
        return QStringLiteral(
            "No hay una tienda configurada. Sincronice la empresa antes de anular documentos.");
    if (tienda->subscriptionKey.trimmed().isEmpty())
        return QStringLiteral(
            "La tienda no tiene la clave del servicio de facturación. Sincronice la empresa antes de anular "
            "documentos.");
    return std::nullopt;
}

// What came of the request: the service's answer (CancelResponse), or one of these, each already
// logged.
struct NoLlego {  // nothing reached the service (texto: what went wrong)
    QString texto;
};
struct Incierta {  // the request may have reached the service without a readable answer
    QString texto;
};
using Envio = std::variant<CancelResponse, NoLlego, Incierta>;

QCoro::Task<Envio> enviar(CancelRequest request, QString subscriptionKey) {
    try {
        AnulacionApi api;
        QCoro::Task<CancelResponse> envio =
            api.anularComprobante(std::move(request), std::move(subscriptionKey));
        co_return co_await std::move(envio);
    } catch (const ApiException& e) {
        appLog().severe(kFallo, e.textForm());
        co_return NoLlego{QStringLiteral("No se pudo enviar. Detalle: ") + e.textForm()};
    } catch (const TransportFailure& e) {
        appLog().severe(kFallo, errorText(e));
        if (e.mayHaveReached()) co_return Incierta{errorText(e)};
        co_return NoLlego{QStringLiteral("Error de cliente HTTP: ") + errorText(e)};
    } catch (const nlohmann::json::exception& e) {
        // An answer that cannot be read: the service may have cancelled the document.
        appLog().severe(kFallo, errorText(e));
        co_return Incierta{QStringLiteral("respuesta ilegible: ") + errorText(e)};
    }
}

QCoro::Task<ResultadoAnulacion> tratar(Enviada x, NoLlego envio) {
    QCoro::Task<void> cerrando = AttemptJournal::cerrar(x.intento, envio.texto);
    co_await std::move(cerrando);
    co_return resultado(Resultado::fallo, envio.texto);
}

QCoro::Task<ResultadoAnulacion> tratar(Enviada x, Incierta envio) {
    QCoro::Task<void> marcando =
        guardarEstado(x, EventoDocumento::anulacionIncierta, QStringLiteral("sin respuesta: por confirmar"));
    co_await std::move(marcando);
    co_return resultado(Resultado::porConfirmar,
                        QStringLiteral("No se sabe si el servicio recibió la anulación (%1). El documento "
                                       "queda por confirmar; envíela de nuevo para conocer el resultado.")
                            .arg(envio.texto));
}

// An answer that names no result code is no refusal, whatever its message says: the service may have
// cancelled the document. Sending it again settles it ("0603").
QCoro::Task<ResultadoAnulacion> sinCodigo(Enviada x, CancelResponse respuesta) {
    appLog().severe(kFallo, QStringLiteral("La anulación del documento %1 se respondió sin código: %2")
                                .arg(numeroDe(x.venta), respuesta.mensajeSistema));
    QCoro::Task<void> marcando = guardarEstado(x, EventoDocumento::anulacionIncierta,
                                               QStringLiteral("respuesta sin código: por confirmar"));
    co_await std::move(marcando);
    const QString dicho = respuesta.mensajeSistema.trimmed().isEmpty()
                              ? QStringLiteral("sin mensaje")
                              : QStringLiteral("«") + respuesta.mensajeSistema + QStringLiteral("»");
    co_return resultado(
        Resultado::porConfirmar,
        QStringLiteral("El servicio respondió sin el código de su resultado (%1): no se sabe si anuló el "
                       "documento. El documento queda por confirmar; envíela de nuevo para conocer el "
                       "resultado.")
            .arg(dicho),
        respuesta.mensajeSistema);
}

// A refusal. Only the service saying it holds no such document proves that an earlier attempt whose
// outcome was unknown did not cancel it: the document goes back to authorised. Any other refusal (a
// temporary one, "Servicio no disponible", a reason refused) says nothing of that earlier attempt,
// and a document awaiting confirmation stays so.
QCoro::Task<ResultadoAnulacion> rechazada(Enviada x, CancelResponse respuesta) {
    const EventoDocumento evento = DocumentCanceller::codigoDeNoAnulada(respuesta.codigoSistema)
                                       ? EventoDocumento::anulacionRehusada
                                       : EventoDocumento::anulacionTemporal;
    QCoro::Task<void> aplicando =
        guardarEstado(x, evento, QStringLiteral("rechazada: ") + respuesta.mensajeSistema);
    co_await std::move(aplicando);
    co_return resultado(Resultado::rechazada, respuesta.mensajeSistema, respuesta.mensajeSistema);
}

QCoro::Task<ResultadoAnulacion> anulada(Enviada x, CancelResponse respuesta) {
    try {
        AttemptJournal::paso(AttemptJournal::Paso::respondido);
        QCoro::Task<void> anulando = guardarEstado(x, EventoDocumento::anulada, QStringLiteral("anulada"));
        co_await std::move(anulando);
    } catch (const std::exception& e) {
        appLog().severe(
            QStringLiteral(
                "El servicio anuló el documento %1, pero no se pudo guardar la anulación localmente")
                .arg(numeroDe(x.venta)),
            errorText(e));
        co_return resultado(
            Resultado::guardadoFallido,
            QStringLiteral("El servicio anuló el documento, pero no se pudo guardar aquí: ") + errorText(e),
            respuesta.mensajeSistema);
    }
    co_return resultado(Resultado::anulada, {}, respuesta.mensajeSistema);
}

QCoro::Task<ResultadoAnulacion> tratar(Enviada x, CancelResponse respuesta) {
    if (respuesta.codigoSistema.trimmed().isEmpty()) return sinCodigo(std::move(x), std::move(respuesta));
    if (!DocumentCanceller::codigoDeAnulada(respuesta.codigoSistema))
        return rechazada(std::move(x), std::move(respuesta));
    return anulada(std::move(x), std::move(respuesta));
}

// What the checks before sending found: the reason it cannot be sent, or the stored document and
// the store it is sent with.
struct Comprobada {
    std::optional<QString> rehuso;
    VentaModel venta;
    std::optional<TiendaModel> tienda;
};

QCoro::Task<Comprobada> comprobar(DocumentCanceller::Anulacion anulacion) {
    // A cancellation needs a signed-in, active user.
    std::optional<UsuarioModel> usuario;
    try {
        usuario = co_await usuarioActivo(std::move(anulacion.usuario));
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer la sesión"), errorText(e));
    }
    if (!usuario)
        co_return Comprobada{
            QStringLiteral("Inicie sesión con un usuario activo para anular documentos."), {}, std::nullopt};
    // The stored record decides, not the copy listed: it may have been cancelled, credited or
    // removed since.
    const std::optional<VentaModel> guardada =
        co_await Database().obtenerVentaPorId(anulacion.venta.id.value_or(0));
    if (!guardada)
        co_return Comprobada{QStringLiteral("El documento %1 ya no está guardado: no puede anularse.")
                                 .arg(numeroDe(anulacion.venta)),
                             {},
                             std::nullopt};
    QCoro::Task<std::optional<QString>> comprobando = rehusoDelDocumento(*guardada);
    if (std::optional<QString> rehuso = co_await std::move(comprobando))
        co_return Comprobada{std::move(rehuso), *guardada, std::nullopt};
    std::optional<TiendaModel> tienda = co_await Database().obtenerTienda();
    co_return Comprobada{rehusoDeLaTienda(tienda), *guardada, std::move(tienda)};
}

// The request the latest cancellation of `identidad` recorded, sent again as it stands. Without one
// (an entry of an earlier version, or none left) the fallback reason goes with the document's CUFE,
// and the log says why.
QCoro::Task<CancelRequest> primeraSolicitud(IdentidadDocumento identidad, VentaModel venta) {
    QCoro::Task<std::optional<IntentoModel>> leyendo = AttemptJournal::ultimaAnulacion(identidad);
    const std::optional<IntentoModel> previa = co_await std::move(leyendo);
    QString porque;
    if (!previa) {
        porque = QStringLiteral("el diario no tiene su primer envío");
    } else if (!previa->solicitud) {
        porque = QStringLiteral("su primer envío es de una versión anterior, que no guardaba la solicitud");
    } else {
        const ordered_json o = ordered_json::parse(previa->solicitud->toStdString(), nullptr, false);
        if (o.is_object() && o.contains("cufe") && o["cufe"].is_string() && o.contains("motivo") &&
            o["motivo"].is_string())
            co_return CancelRequest{QString::fromStdString(o["cufe"].get<std::string>()),
                                    QString::fromStdString(o["motivo"].get<std::string>())};
        porque = QStringLiteral("la solicitud guardada de su primer envío no se puede leer");
    }
    appLog().warning(QStringLiteral("La anulación del documento %1 se envía de nuevo con el motivo «%2»: %3")
                         .arg(numeroDe(venta), DocumentCanceller::kMotivoReenvio, porque));
    co_return CancelRequest{venta.cufe, DocumentCanceller::kMotivoReenvio};
}

QCoro::Task<ResultadoAnulacion> recorrer(DocumentCanceller::Anulacion anulacion, bool reenvio) {
    // Checked again when it is sent, whatever was checked before the user confirmed it.
    const QString motivo = anulacion.motivo;
    QCoro::Task<Comprobada> comprobando = comprobar(std::move(anulacion));
    const Comprobada comprobada = co_await std::move(comprobando);
    if (comprobada.rehuso) co_return resultado(Resultado::noEnviada, *comprobada.rehuso);
    const VentaModel& venta = comprobada.venta;
    const std::optional<TiendaModel>& tienda = comprobada.tienda;

    IntentoModel registro = AttemptJournal::de(IntentoModel::kAnulacion, numeroDe(venta), venta, *tienda);
    const IdentidadDocumento identidad = AttemptJournal::identidadDe(registro);
    CancelRequest solicitud{venta.cufe, motivo};
    if (reenvio) {
        QCoro::Task<CancelRequest> leyendo = primeraSolicitud(identidad, venta);
        solicitud = co_await std::move(leyendo);
    }
    // Kept with the entry, so that sending it again sends this very request.
    registro.solicitud = QString::fromStdString(solicitud.toJson().dump());
    QCoro::Task<IntentoModel> registrando = AttemptJournal::abrir(std::move(registro));
    const int64_t intento = *(co_await std::move(registrando)).id;
    const Enviada enviada{venta, intento, identidad};
    AttemptJournal::paso(AttemptJournal::Paso::registrado);

    QCoro::Task<Envio> enviando = enviar(std::move(solicitud), tienda->subscriptionKey);
    Envio envio = co_await std::move(enviando);
    AttemptJournal::paso(AttemptJournal::Paso::enviado);
    QCoro::Task<ResultadoAnulacion> tratando =
        std::visit([&enviada](auto& e) { return tratar(enviada, std::move(e)); }, envio);
    co_return co_await std::move(tratando);
}

// The whole exchange under the send turn: a restore or clearing waits for its answer to be stored.
QCoro::Task<ResultadoAnulacion> bajoTurno(DocumentCanceller::Anulacion anulacion, bool reenvio) {
    QCoro::Task<IssuingGuard::Turn> esperando =
        IssuingGuard::issue(QStringLiteral("la anulación del documento ") + numeroDe(anulacion.venta));
    const IssuingGuard::Turn turno = co_await std::move(esperando);
    try {
        QCoro::Task<ResultadoAnulacion> recorriendo = recorrer(std::move(anulacion), reenvio);
        co_return co_await std::move(recorriendo);
    } catch (const std::exception& e) {
        appLog().severe(kFallo, errorText(e));
        co_return resultado(Resultado::fallo, QStringLiteral("No se pudo enviar. Detalle: ") + errorText(e));
    }
}

}  // namespace

bool DocumentCanceller::codigoDeAnulada(const QString& codigoSistema) {
    return codigoSistema == QLatin1String("0600") || codigoSistema == QLatin1String("0603");
}

bool DocumentCanceller::codigoDeNoAnulada(const QString& codigoSistema) {
    return codigoSistema == QLatin1String("0602");
}

QCoro::Task<std::optional<QString>> DocumentCanceller::rehuso(Anulacion anulacion) {
    try {
        QCoro::Task<Comprobada> comprobando = comprobar(std::move(anulacion));
        co_return (co_await std::move(comprobando)).rehuso;
    } catch (const std::exception& e) {
        appLog().severe(kFallo, errorText(e));
        co_return QStringLiteral("No se pudo comprobar el documento. Detalle: ") + errorText(e);
    }
}

QCoro::Task<ResultadoAnulacion> DocumentCanceller::anular(Anulacion anulacion) {
    return bajoTurno(std::move(anulacion), false);
}

const QString DocumentCanceller::kMotivoReenvio =
    QStringLiteral("Confirmación de una anulación enviada antes sin respuesta");

QCoro::Task<ResultadoAnulacion> DocumentCanceller::reenviar(VentaModel venta,
                                                            std::optional<UsuarioModel> usuario) {
    return bajoTurno(Anulacion{std::move(venta), kMotivoReenvio, std::move(usuario)}, true);
}
