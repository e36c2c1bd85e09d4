#include "invoice/provider/venta_sincro.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <memory>
#include <stdexcept>
#include <utility>

#include "invoice/provider/pac_client.h"
#include "model/json_fields.h"
#include "service/database/database.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issuing_guard.h"
#include "utils/json_text.h"
#include "utils/logger.h"

using nlohmann::ordered_json;

namespace {

// The sales being submitted now, by id, with the result their submission will give.
QHash<int64_t, QFuture<QString>>& enCurso() {
    static QHash<int64_t, QFuture<QString>> sales;
    return sales;
}

// The service's "errors": a list's items joined by ", ", any other value in its text form, "null"
// when there is none.
QString erroresDe(const ordered_json& answer) {
    const ordered_json* errors = json_fields::member(answer, "errors");
    if (!errors) return QStringLiteral("null");
    if (!errors->is_array()) return textFormQ(*errors);
    QStringList texts;
    for (const ordered_json& item : *errors) texts << textFormQ(item);
    return texts.join(QStringLiteral(", "));
}

bool esAutorizado(const ordered_json& answer) {
    return json_fields::textIfText(answer, "message") == QStringLiteral("AUTORIZADO");
}

// The answer applied to the sale it was sent for, wherever its row is now, as the ledger's table
// moves it; the attempt closes with it. A move the table refuses writes nothing to the sale.
QCoro::Task<void> registrar(IdentidadDocumento identidad, EventoDocumento evento,
                            std::optional<int64_t> intento, QString resultado) {
    QCoro::Task<AttemptJournal::Registro> escribiendo =
        AttemptJournal::registrarEstado(identidad, evento, true, intento, resultado);
    const AttemptJournal::Registro registro = co_await std::move(escribiendo);
    if (registro == AttemptJournal::Registro::rehusado)
        appLog().warning(QStringLiteral("El estado de %1 no admite el resultado del envío («%2»); no cambió")
                             .arg(identidad.nombre(), resultado));
    else if (registro == AttemptJournal::Registro::ausente)
        appLog().warning(QStringLiteral("%1 ya no está guardada; el resultado del envío («%2») queda en el "
                                        "diario de envíos")
                             .arg(identidad.nombre(), resultado));
}

}  // namespace

QCoro::Task<QString> VentaSincro::procesarVenta(VentaModel venta) {
    const std::optional<int64_t> id = venta.id;
    if (id) {
        if (const auto running = enCurso().constFind(*id); running != enCurso().constEnd()) {
            QFuture<QString> result = *running;
            co_return co_await result;
        }
    }
    // Registered before the first suspension, so a call made meanwhile finds it.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    if (id) enCurso().insert(*id, promise->future());

    QString result;
    {
        // The send turn for the whole exchange: a restore or clearing waits until its outcome is on
        // the document it was sent for.
        QCoro::Task<IssuingGuard::Turn> esperando = IssuingGuard::issue(
            QStringLiteral("el envío posterior de la factura ") + venta.numeroFactura.value_or(QString()));
        const IssuingGuard::Turn turno = co_await std::move(esperando);
        QCoro::Task<QString> enviando = _enviar(std::move(venta));
        result = co_await std::move(enviando);
    }

    if (id) enCurso().remove(*id);
    promise->addResult(result);
    promise->finish();
    co_return result;
}

QCoro::Task<QString> VentaSincro::_enviar(VentaModel venta) {
    // The attempt in the journal, while no write of the outcome has closed it.
    std::optional<int64_t> intento;
    QString fallo;
    try {
        if (!venta.id) throw std::runtime_error("La venta no está guardada; no se puede enviar.");
        const int64_t id = *venta.id;
        std::optional<VentaModel> guardada = co_await Database().obtenerVentaPorId(id);
        if (!guardada) throw std::runtime_error("La venta ya no existe.");
        const std::optional<TiendaModel> tienda = co_await Database().obtenerTienda();
        // The row id the caller read may be another document's since (a clearing or a restore in
        // between): only the document asked for is sent.
        const TiendaModel emisor = tienda.value_or(TiendaModel{});
        if (venta.numeroFactura && !IdentidadDocumento::de(venta, emisor).es(*guardada, emisor))
            throw std::runtime_error(QStringLiteral("La venta %1 ya no está guardada; no se envió.")
                                         .arg(*venta.numeroFactura)
                                         .toStdString());
        if (guardada->esSincronizado == true) {
            // Settled by an earlier submission: sending it again would only be refused as a repeat.
            if (estadoDocumento(guardada->estado) == EstadoDocumento::autorizada)
                co_return QStringLiteral("exito");
            co_return QStringLiteral("La venta ya fue sincronizada.");
        }

        const std::optional<QByteArray> xml = guardada->xmlFirmadoUint8();
        if (!xml || xml->isEmpty()) throw std::runtime_error("La venta no tiene documento firmado.");

        const QString numero = guardada->numeroFactura.value_or(QString());
        IntentoModel registro = tienda
                                    ? AttemptJournal::de(IntentoModel::kPosterior, numero, *guardada, *tienda)
                                    : AttemptJournal::de(IntentoModel::kPosterior, numero, *guardada);
        const IdentidadDocumento identidad = AttemptJournal::identidadDe(registro);
        QCoro::Task<IntentoModel> registrando = AttemptJournal::abrir(std::move(registro));
        intento = (co_await std::move(registrando)).id;
        AttemptJournal::paso(AttemptJournal::Paso::registrado);

        const PacClient client;
        QCoro::Task<PacResponse> sending =
            client.autorizarXmlBytes(tienda ? tienda->subscriptionKey : QString(), *xml);
        const PacResponse response = co_await std::move(sending);
        AttemptJournal::paso(AttemptJournal::Paso::enviado);
        const ordered_json* answer = response.jsonObject();
        if (!answer) {
            throw std::runtime_error(
                QStringLiteral("La respuesta del servicio no es un objeto JSON (estado %1).")
                    .arg(response.statusCode)
                    .toStdString());
        }

        if (response.statusCode == 200 && esAutorizado(*answer)) {
            // On the sale as stored now: one deleted while it was sent is not brought back.
            QCoro::Task<void> escribiendo =
                registrar(identidad, EventoDocumento::autorizadaConCufe, std::exchange(intento, std::nullopt),
                          QStringLiteral("autorizada"));
            co_await std::move(escribiendo);
            appLog().info(QStringLiteral("Venta %1 sincronizada correctamente").arg(id));
            co_return QStringLiteral("exito");
        }

        const QString errores = erroresDe(*answer);
        appLog().warning(
            QStringLiteral("Error al sincronizar venta %1 (%2)").arg(id).arg(response.statusCode));
        // The service's own words may quote the receiver: below the log's level.
        appLog().fine(QStringLiteral("Detalles: ") + (answer->contains("errors")
                                                          ? textFormQ(answer->at("errors"))
                                                          : QStringLiteral("Sin detalles")));
        if (response.statusCode == 200 &&
            errores.contains(QLatin1String("ya fue autorizado"), Qt::CaseInsensitive)) {
            // The service holds this number already (its first answer was lost): the sale is not
            // refused but kept as issued, awaiting a check with the service, and not sent again.
            // On the sale as stored now: one deleted while it was sent is not brought back.
            QCoro::Task<void> escribiendo =
                registrar(identidad, EventoDocumento::numeroUsado, std::exchange(intento, std::nullopt),
                          QStringLiteral("ya autorizada: por verificar"));
            co_await std::move(escribiendo);
            appLog().warning(QStringLiteral("La venta ") + guardada->numeroFactura.value_or(QString()) +
                             QStringLiteral(" ya estaba autorizada en el servicio; queda por verificar"));
            co_return QStringLiteral("La factura ") + guardada->numeroFactura.value_or(QString()) +
                QStringLiteral(" ya estaba autorizada en el servicio; queda por verificar.");
        }
        if (response.statusCode == 200 && !errores.contains(QLatin1String("inactiva"))) {
            // Refused for good: kept as refused so that it is not sent again.
            // On the sale as stored now: one deleted while it was sent is not brought back.
            QCoro::Task<void> escribiendo =
                registrar(identidad, EventoDocumento::rechazada, std::exchange(intento, std::nullopt),
                          QStringLiteral("rechazada"));
            co_await std::move(escribiendo);
        }
        fallo = errores;
    } catch (const std::exception& failure) {
        fallo = errorText(failure);
        appLog().severe(QStringLiteral("Fallo en la emision de la factura"), fallo);
    } catch (...) {
        fallo = QStringLiteral("Error desconocido al enviar la venta.");
        appLog().severe(QStringLiteral("Fallo en la emision de la factura"), fallo);
    }
    // Sending the signed document again is safe: the sale stays pending and its attempt is closed.
    if (intento) {
        try {
            QCoro::Task<void> cerrando =
                AttemptJournal::cerrar(*intento, QStringLiteral("pendiente: ") + fallo);
            co_await std::move(cerrando);
        } catch (const std::exception& e) {
            appLog().severe(QStringLiteral("No se pudo cerrar el intento de envío"), errorText(e));
        }
    }
    co_return fallo;
}
