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

// The sale asked for as stored now, with the shop that issued it.
struct Guardada {
    int64_t id = 0;
    VentaModel venta;
    std::optional<TiendaModel> tienda;
};

// Fails when the sale is not stored, or its row holds another document now.
QCoro::Task<Guardada> leerGuardada(VentaModel venta) {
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
    co_return Guardada{id, std::move(*guardada), tienda};
}

// Settled by an earlier submission: sending it again would only be refused as a repeat.
std::optional<QString> yaSincronizada(const VentaModel& guardada) {
    if (guardada.esSincronizado != true) return std::nullopt;
    if (estadoDocumento(guardada.estado) == EstadoDocumento::autorizada) return QStringLiteral("exito");
    return QStringLiteral("La venta ya fue sincronizada.");
}

QByteArray documentoFirmado(const VentaModel& guardada) {
    const std::optional<QByteArray> xml = guardada.xmlFirmadoUint8();
    if (!xml || xml->isEmpty()) throw std::runtime_error("La venta no tiene documento firmado.");
    return *xml;
}

// The attempt opened in the journal before the document goes out, and the document it is about.
struct Intento {
    std::optional<int64_t> id;
    IdentidadDocumento identidad;
};

QCoro::Task<Intento> abrirIntento(Guardada guardada) {
    const QString numero = guardada.venta.numeroFactura.value_or(QString());
    IntentoModel registro =
        guardada.tienda
            ? AttemptJournal::de(IntentoModel::kPosterior, numero, guardada.venta, *guardada.tienda)
            : AttemptJournal::de(IntentoModel::kPosterior, numero, guardada.venta);
    const IdentidadDocumento identidad = AttemptJournal::identidadDe(registro);
    QCoro::Task<IntentoModel> registrando = AttemptJournal::abrir(std::move(registro));
    const std::optional<int64_t> id = (co_await std::move(registrando)).id;
    co_return Intento{id, identidad};
}

// What the service's answer makes of the sale: authorised, its number already held by the service,
// refused for good, or still pending (a temporary refusal or any other status).
enum class Desenlace { autorizada, numeroUsado, rechazada, pendiente };

// A refusal's text, logged, with what it makes of the sale.
struct Respuesta {
    Desenlace desenlace;
    QString errores;
};

Respuesta respuestaDe(const PacResponse& response, const ordered_json& answer, int64_t id) {
    if (response.statusCode == 200 && esAutorizado(answer)) return {Desenlace::autorizada, QString()};
    const QString errores = erroresDe(answer);
    appLog().warning(QStringLiteral("Error al sincronizar venta %1 (%2)").arg(id).arg(response.statusCode));
    // The service's own words may quote the receiver: below the log's level.
    appLog().fine(QStringLiteral("Detalles: ") + (answer.contains("errors")
                                                      ? textFormQ(answer.at("errors"))
                                                      : QStringLiteral("Sin detalles")));
    // The service holds this number already (its first answer was lost): the sale is not refused but
    // kept as issued, awaiting a check with the service, and not sent again.
    if (response.statusCode == 200 &&
        errores.contains(QLatin1String("ya fue autorizado"), Qt::CaseInsensitive))
        return {Desenlace::numeroUsado, errores};
    // Refused for good: kept as refused so that it is not sent again.
    if (response.statusCode == 200 && !errores.contains(QLatin1String("inactiva")))
        return {Desenlace::rechazada, errores};
    return {Desenlace::pendiente, errores};
}

// The move in the document's ledger and the attempt's result of each outcome that settles the sale.
struct Asiento {
    Desenlace desenlace;
    EventoDocumento evento;
    const char* resultado;
};
constexpr Asiento kAsientos[] = {
    {Desenlace::autorizada, EventoDocumento::autorizadaConCufe, "autorizada"},
    {Desenlace::numeroUsado, EventoDocumento::numeroUsado, "ya autorizada: por verificar"},
    {Desenlace::rechazada, EventoDocumento::rechazada, "rechazada"},
};

const Asiento* asientoDe(Desenlace desenlace) {
    for (const Asiento& asiento : kAsientos)
        if (asiento.desenlace == desenlace) return &asiento;
    return nullptr;
}

// What the call yields for the outcome, logged: "exito", the text of a number already held, or the
// service's errors.
QString resultadoDe(const Respuesta& respuesta, const Guardada& guardada) {
    const QString numero = guardada.venta.numeroFactura.value_or(QString());
    switch (respuesta.desenlace) {
        case Desenlace::autorizada:
            appLog().info(QStringLiteral("Venta %1 sincronizada correctamente").arg(guardada.id));
            return QStringLiteral("exito");
        case Desenlace::numeroUsado:
            appLog().warning(QStringLiteral("La venta ") + numero +
                             QStringLiteral(" ya estaba autorizada en el servicio; queda por verificar"));
            return QStringLiteral("La factura ") + numero +
                   QStringLiteral(" ya estaba autorizada en el servicio; queda por verificar.");
        case Desenlace::rechazada:
        case Desenlace::pendiente:
            break;
    }
    return respuesta.errores;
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
        QCoro::Task<Guardada> leyendo = leerGuardada(std::move(venta));
        const Guardada guardada = co_await std::move(leyendo);
        if (const std::optional<QString> resultado = yaSincronizada(guardada.venta)) co_return *resultado;
        const QByteArray xml = documentoFirmado(guardada.venta);

        QCoro::Task<Intento> abriendo = abrirIntento(guardada);
        const Intento abierto = co_await std::move(abriendo);
        intento = abierto.id;
        AttemptJournal::paso(AttemptJournal::Paso::registrado);

        const PacClient client;
        QCoro::Task<PacResponse> sending =
            client.autorizarXmlBytes(guardada.tienda ? guardada.tienda->subscriptionKey : QString(), xml);
        const PacResponse response = co_await std::move(sending);
        AttemptJournal::paso(AttemptJournal::Paso::enviado);
        const ordered_json* answer = response.jsonObject();
        if (!answer) {
            throw std::runtime_error(
                QStringLiteral("La respuesta del servicio no es un objeto JSON (estado %1).")
                    .arg(response.statusCode)
                    .toStdString());
        }

        const Respuesta respuesta = respuestaDe(response, *answer, guardada.id);
        if (const Asiento* asiento = asientoDe(respuesta.desenlace)) {
            // On the sale as stored now: one deleted while it was sent is not brought back.
            QCoro::Task<void> escribiendo =
                registrar(abierto.identidad, asiento->evento, std::exchange(intento, std::nullopt),
                          QString::fromUtf8(asiento->resultado));
            co_await std::move(escribiendo);
        }
        fallo = resultadoDe(respuesta, guardada);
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
