#include "invoice/document_canceller.h"

#include <QStringList>

#include "controller/auth_controller.h"
#include "invoice/nota_credito_limites.h"
#include "service/api/anulacion_api.h"
#include "service/attempt_journal.h"
#include "service/database.h"
#include "service/http_exchange.h"
#include "utils/logger.h"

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

// The new state on the document as stored at that moment, in one write, so nothing written since it
// was listed is lost. Awaited: a cancellation is a fiscal fact.
QCoro::Task<void> guardarEstado(VentaModel venta, int64_t estado, int64_t intento, QString resultado) {
    QCoro::Task<bool> escritura =
        AttemptJournal::registrarEstado(venta.id.value_or(0), estado, false, intento, std::move(resultado));
    if (!co_await std::move(escritura))
        appLog().warning(QStringLiteral("El documento %1 ya no está guardado; su estado no se escribió")
                             .arg(numeroDe(venta)));
}

QCoro::Task<ResultadoAnulacion> recorrer(VentaModel venta, QString motivo) {
    // A cancellation needs a signed-in, active user, checked when it is sent.
    std::optional<UsuarioModel> usuario;
    try {
        const std::optional<AuthModel> sesion = co_await authController().sesion.result();
        if (sesion) usuario = co_await usuarioActivo(sesion->user.value);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer la sesión"), errorText(e));
    }
    if (!usuario)
        co_return resultado(Resultado::noEnviada,
                            QStringLiteral("Inicie sesión con un usuario activo para anular documentos."));
    // The stored record decides, not the copy listed: it may have been cancelled, credited or
    // removed since.
    const std::optional<VentaModel> guardada = co_await Database().obtenerVentaPorId(venta.id.value_or(0));
    if (!guardada)
        co_return resultado(Resultado::noEnviada, QStringLiteral("El documento %1 ya no está guardado: no "
                                                                 "puede anularse.")
                                                      .arg(numeroDe(venta)));
    venta = *guardada;
    // The request names the document by its CUFE: one stored without it (an authorisation whose
    // answer did not name it) is looked up and cancelled with the provider.
    if (venta.cufe.trimmed().isEmpty() || venta.cufe == QLatin1String("NA"))
        co_return resultado(
            Resultado::noEnviada,
            QStringLiteral("El documento no tiene CUFE: no puede anularse desde aquí. "
                           "Consulte su CUFE con el proveedor por su número y anúlelo allí."));
    // "Por verificar" holds the number at the service: it is treated as authorised.
    if (venta.estado != VentaModel::kEstadoAutorizada && venta.estado != VentaModel::kEstadoPorVerificar &&
        venta.estado != VentaModel::kEstadoAnulacionPorConfirmar)
        co_return resultado(
            Resultado::noEnviada,
            QStringLiteral("El documento %1 no está autorizado: no puede anularse.").arg(numeroDe(venta)));
    // An invoice and its credit note stand together: cancelling the invoice would leave the note
    // crediting a document that no longer exists.
    if (!venta.esNotaCredito()) {
        QCoro::Task<std::vector<VentaModel>> leyendo = acreditadoAntes(venta);
        const std::vector<VentaModel> notas = co_await std::move(leyendo);
        if (!notas.empty()) {
            QStringList numeros;
            for (const VentaModel& nota : notas) numeros << numeroDe(nota);
            co_return resultado(
                Resultado::noEnviada,
                QStringLiteral("La factura %1 tiene notas de crédito (%2): no puede anularse.")
                    .arg(numeroDe(venta), numeros.join(QStringLiteral(", "))));
        }
    }

    const std::optional<TiendaModel> tienda = co_await Database().obtenerTienda();
    if (!tienda)
        co_return resultado(Resultado::noEnviada,
                            QStringLiteral("No hay una tienda configurada. Sincronice la "
                                           "empresa antes de anular documentos."));
    if (tienda->subscriptionKey.trimmed().isEmpty())
        co_return resultado(
            Resultado::noEnviada,
            QStringLiteral("La tienda no tiene la clave del servicio de facturación. Sincronice "
                           "la empresa antes de anular documentos."));

    IntentoModel registro = AttemptJournal::de(IntentoModel::kAnulacion, numeroDe(venta), venta);
    QCoro::Task<IntentoModel> registrando = AttemptJournal::abrir(std::move(registro));
    const int64_t intento = *(co_await std::move(registrando)).id;
    AttemptJournal::paso(AttemptJournal::Paso::registrado);

    CancelResponse respuesta;
    bool incierto = false;
    QString textoFallo;
    try {
        AnulacionApi api;
        QCoro::Task<CancelResponse> envio =
            api.anularComprobante(CancelRequest{venta.cufe, motivo}, tienda->subscriptionKey);
        respuesta = co_await std::move(envio);
    } catch (const ApiException& e) {
        appLog().severe(kFallo, e.textForm());
        textoFallo = QStringLiteral("No se pudo enviar. Detalle: ") + e.textForm();
    } catch (const TransportFailure& e) {
        appLog().severe(kFallo, errorText(e));
        if (AnulacionApi::nuncaLlego(e))
            textoFallo = QStringLiteral("Error de cliente HTTP: ") + errorText(e);
        else
            incierto = true;
        if (incierto) textoFallo = errorText(e);
    } catch (const nlohmann::json::exception& e) {
        // An answer that cannot be read: the service may have cancelled the document.
        appLog().severe(kFallo, errorText(e));
        incierto = true;
        textoFallo = QStringLiteral("respuesta ilegible: ") + errorText(e);
    }
    AttemptJournal::paso(AttemptJournal::Paso::enviado);
    if (!incierto && !textoFallo.isEmpty()) {
        QCoro::Task<void> cerrando = AttemptJournal::cerrar(intento, textoFallo);
        co_await std::move(cerrando);
        co_return resultado(Resultado::fallo, textoFallo);
    }
    if (incierto) {
        QCoro::Task<void> marcando = guardarEstado(venta, VentaModel::kEstadoAnulacionPorConfirmar, intento,
                                                   QStringLiteral("sin respuesta: por confirmar"));
        co_await std::move(marcando);
        co_return resultado(
            Resultado::porConfirmar,
            QStringLiteral("No se sabe si el servicio recibió la anulación (%1). El documento "
                           "queda por confirmar; envíela de nuevo para conocer el resultado.")
                .arg(textoFallo));
    }
    if (respuesta.codigoSistema.trimmed().isEmpty()) {
        // An answer that names no result code is no refusal, whatever its message says: the
        // service may have cancelled the document. Sending it again settles it ("0603").
        appLog().severe(kFallo, QStringLiteral("La anulación del documento %1 se respondió sin código: %2")
                                    .arg(numeroDe(venta), respuesta.mensajeSistema));
        QCoro::Task<void> marcando = guardarEstado(venta, VentaModel::kEstadoAnulacionPorConfirmar, intento,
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
    if (!DocumentCanceller::codigoDeAnulada(respuesta.codigoSistema)) {
        // A clear refusal: an earlier attempt whose outcome was unknown did not cancel it either.
        if (venta.estado == VentaModel::kEstadoAnulacionPorConfirmar) {
            QCoro::Task<void> devolviendo =
                guardarEstado(venta, VentaModel::kEstadoAutorizada, intento, QStringLiteral("rechazada"));
            co_await std::move(devolviendo);
        } else {
            QCoro::Task<void> cerrando =
                AttemptJournal::cerrar(intento, QStringLiteral("rechazada: ") + respuesta.mensajeSistema);
            co_await std::move(cerrando);
        }
        co_return resultado(Resultado::rechazada, respuesta.mensajeSistema, respuesta.mensajeSistema);
    }
    try {
        AttemptJournal::paso(AttemptJournal::Paso::respondido);
        QCoro::Task<void> anulando =
            guardarEstado(venta, VentaModel::kEstadoAnulada, intento, QStringLiteral("anulada"));
        co_await std::move(anulando);
    } catch (const std::exception& e) {
        appLog().severe(
            QStringLiteral(
                "El servicio anuló el documento %1, pero no se pudo guardar la anulación localmente")
                .arg(numeroDe(venta)),
            errorText(e));
        co_return resultado(
            Resultado::guardadoFallido,
            QStringLiteral("El servicio anuló el documento, pero no se pudo guardar aquí: ") + errorText(e),
            respuesta.mensajeSistema);
    }
    co_return resultado(Resultado::anulada, {}, respuesta.mensajeSistema);
}

}  // namespace

bool DocumentCanceller::codigoDeAnulada(const QString& codigoSistema) {
    return codigoSistema == QLatin1String("0600") || codigoSistema == QLatin1String("0603");
}

QCoro::Task<ResultadoAnulacion> DocumentCanceller::anular(VentaModel venta, QString motivo) {
    try {
        QCoro::Task<ResultadoAnulacion> recorriendo = recorrer(std::move(venta), std::move(motivo));
        co_return co_await std::move(recorriendo);
    } catch (const std::exception& e) {
        appLog().severe(kFallo, errorText(e));
        co_return resultado(Resultado::fallo, QStringLiteral("No se pudo enviar. Detalle: ") + errorText(e));
    }
}
