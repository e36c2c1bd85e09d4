/*
 * Enrols a company by posting its data to the back-end and writing the answer into the local store
 * and certificate records. The exchange is finished and its answer parsed before a turn is taken
 * from IssuingGuard, and that turn is held across both writes. The writes are independent: one may
 * stay committed although the other failed. Failures are carried as exception_ptr and turned into
 * an InscripcionDeEmpresa, which validateCompany reduces to a single text.
 */
#include "service/backend/api/sync_service.h"

#include <QNetworkAccessManager>
#include <exception>

#include "model/json_fields.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/backend/http_exchange.h"
#include "service/database/certificado_service.h"
#include "service/database/database.h"
#include "service/fiscal/issuing_guard.h"
#include "utils/installation_settings.h"
#include "utils/json_text.h"
#include "utils/logger.h"

using nlohmann::ordered_json;

const QString SyncService::kExito = QStringLiteral("exito");
const QString SyncService::kError = QStringLiteral("error");
const QString SyncService::kCertificadoRechazado =
    QStringLiteral("El certificado recibido no es válido; no se guardó.");

namespace {

// Treats an explicit null like a missing key. The result refers into `parent`, so `parent` must
// outlive it; the callers below pass their own by-value `answer`, which stays in the coroutine
// frame across each co_await.
const ordered_json& requiredObject(const ordered_json& parent, const char* key) {
    const auto found = parent.find(key);
    if (found == parent.end() || found->is_null())
        throw std::runtime_error(std::string("Falta \"") + key + "\"");
    json_fields::requireObject(*found, key);
    return *found;
}

QString requiredText(const ordered_json& parent, const char* key) {
    std::optional<QString> value = json_fields::text(parent, key);
    if (!value) throw std::runtime_error(std::string("Falta el texto \"") + key + "\"");
    return *value;
}

// A field that the answer may leave out: absent keeps the stored value.
void keepOr(QString& field, const ordered_json& object, const char* key) {
    if (std::optional<QString> value = json_fields::text(object, key)) field = *value;
}

// The catch-all gives a text even to an exception not derived from std::exception, so such a
// failure is still logged and reported.
std::optional<QString> failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Fallo desconocido");
    }
}

}  // namespace

QCoro::Task<InscripcionDeEmpresa> SyncService::inscribirEmpresa(QString ruc, QString sucursal,
                                                                QString ptoEmision, QString passwordAdmin) {
    using R = InscripcionDeEmpresa::Resultado;
    // Builds the outcome for failures of the call or of a write, with no store record attached.
    const auto fallida = [](QString detalle) {
        return InscripcionDeEmpresa{R::fallida, std::move(detalle), {}};
    };
    std::exception_ptr failure;
    ordered_json answer;
    try {
        const ordered_json body = {{"username", ruc.toStdString()},
                                   {"password", ruc.toStdString()},
                                   {"passwordAdmin", passwordAdmin.toStdString()},
                                   {"ptoEmision", ptoEmision.toStdString()},
                                   {"sucursal", sucursal.toStdString()}};
        HttpRequest request = serverRequest();
        request.method = "POST";
        request.url = backendEndpoint("/auth/synchronize");
        request.headers = {{"Content-Type", "application/json"}};
        request.body = QByteArray::fromStdString(body.dump());
        request.timeout = BackendTimeouts::current().enrolment;
        QNetworkAccessManager network;
        const HttpResponse reply = co_await sendHttp(std::move(request), &network);
        // Only 200 goes on. A 201 ends here as fallida, and so does a 302, because serverRequest()
        // turns redirects off.
        if (reply.statusCode != 200) {
            appLog().severe(QStringLiteral("Error registrando el usuario"),
                            QStringLiteral("HTTP %1").arg(reply.statusCode));
            co_return fallida(QStringLiteral("El servidor respondió HTTP %1.").arg(reply.statusCode));
        }
        // strictText() gives nothing when the bytes do not decode cleanly, so damaged text is
        // refused here instead of being written into the records with replacement characters.
        const std::optional<QString> text = reply.strictText();
        if (!text) throw std::runtime_error("La respuesta de la sincronización no es texto legible");
        // With exceptions switched off, malformed JSON gives a discarded value, which is not an
        // object; it therefore fails the next check just as a valid array such as [1] does.
        answer = ordered_json::parse(text->toStdString(), nullptr, false);
        if (!answer.is_object())
            throw std::runtime_error("La respuesta de la sincronización no es un objeto JSON");
        // A refusal arrives under status 200 too, so it is looked for before any data is used.
        // Returning here leaves both records untouched.
        if (const std::optional<QString> observacion = json_fields::text(answer, "observacion"))
            co_return InscripcionDeEmpresa{R::rechazada, *observacion, {}};
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::optional<QString> text = failureText(failure);
        appLog().severe(QStringLiteral("Fallo en la validación de la empresa"), text);
        co_return fallida(text.value_or(QString()));
    }

    // Not under an exchange with the service: the store's sequence and key it writes are what that
    // exchange reads and stores its outcome against.
    QCoro::Task<IssuingGuard::Turn> holding = IssuingGuard::holdOff(QStringLiteral("inscribir la empresa"));
    // The turn stays in this frame until the coroutine ends, so it covers both updates. It is
    // taken only after the network exchange, so waiting for the back-end does not hold off
    // issuing.
    const IssuingGuard::Turn hold = co_await std::move(holding);
    // Both updates run even when the first fails; each write is committed before it returns.
    std::exception_ptr tiendaFailure;
    std::exception_ptr certificadoFailure;
    std::optional<TiendaModel> escrita;
    try {
        escrita = co_await actualizarTiendaDesdeResponse(answer, passwordAdmin);
    } catch (...) {
        // Kept instead of rethrown, so that the certificate update below still runs.
        tiendaFailure = std::current_exception();
    }
    try {
        co_await actualizarCertificadoDesdeResponse(answer, ruc);
    } catch (...) {
        certificadoFailure = std::current_exception();
    }
    if (!tiendaFailure && !certificadoFailure) {
        // An empty `escrita` without a failure means that no store record was found.
        if (!escrita) co_return InscripcionDeEmpresa{R::sinTienda, {}, {}};
        co_return InscripcionDeEmpresa{R::exito, {}, std::move(escrita)};
    }

    // When both updates failed, only the store's failure is logged and reported; a certificate
    // refusal shows up as rechazada only if the store update went through.
    const std::exception_ptr first = tiendaFailure ? tiendaFailure : certificadoFailure;
    appLog().severe(QStringLiteral("Fallo en la validación de la empresa"), failureText(first));
    try {
        std::rethrow_exception(first);
    } catch (const CertificadoRechazado&) {
        co_return InscripcionDeEmpresa{R::rechazada, kCertificadoRechazado, {}};
    } catch (const std::exception& e) {
        // A write the database refused says why; any other failure its own text.
        const auto* db = dynamic_cast<const DatabaseError*>(&e);
        co_return fallida(db ? db->motivo() : errorText(e));
    } catch (...) {
    }
    co_return fallida(QStringLiteral("Fallo desconocido"));
}

QCoro::Task<QString> SyncService::validateCompany(QString ruc, QString sucursal, QString ptoEmision,
                                                  QString passwordAdmin) {
    using R = InscripcionDeEmpresa::Resultado;
    QCoro::Task<InscripcionDeEmpresa> running = inscribirEmpresa(
        std::move(ruc), std::move(sucursal), std::move(ptoEmision), std::move(passwordAdmin));
    const InscripcionDeEmpresa r = co_await std::move(running);
    // sinTienda gives the same word as exito; a caller that must tell them apart, or needs the
    // reason behind "error", uses inscribirEmpresa.
    switch (r.resultado) {
        case R::exito:
        case R::sinTienda:
            co_return kExito;
        case R::rechazada:
            co_return r.detalle;
        case R::fallida:
            break;
    }
    co_return kError;
}

QCoro::Task<std::optional<TiendaModel>> SyncService::actualizarTiendaDesdeResponse(ordered_json answer,
                                                                                   QString passwordAdmin) {
    std::optional<TiendaModel> tienda = co_await Database().obtenerTienda();
    // Checked before the missing store is reported, so an answer without "empresa" fails even when
    // there is no store to update.
    const ordered_json& empresa = requiredObject(answer, "empresa");
    const auto ubicacion = empresa.find("ubicacionGeografica");
    if (!tienda) co_return std::nullopt;

    // All changes go into this copy and are written in one call at the end, so a throw halfway
    // through the fields leaves the stored record as it was.
    TiendaModel t = *tienda;
    // An empty password keeps the stored one.
    if (!passwordAdmin.isEmpty()) t.passwordAdmin = passwordAdmin;
    keepOr(t.correo, empresa, "correoPrincipal");
    keepOr(t.digitoVerificador, empresa, "digitoVerificador");
    keepOr(t.direccion, empresa, "direccion");
    keepOr(t.razonSocial, empresa, "razonSocialempresa");
    keepOr(t.telefono, empresa, "telefonoPrincipal");
    // Assigned outright, unlike the keepOr fields around it: the stored value is replaced whatever
    // the answer holds.
    t.tipoContribuyente = json_fields::textFormOf(empresa, "tipoContribuyente");
    keepOr(t.coordenadas, answer, "coordenadas");
    if (ubicacion == empresa.end() || ubicacion->is_null())
        throw std::runtime_error("Falta \"ubicacionGeografica\" en la empresa");
    json_fields::requireObject(*ubicacion, "ubicacionGeografica");
    // The separator is written even when a part is absent: "Centro" without a "secuencial" gives
    // "Centro / ".
    t.ubicacion = json_fields::text(*ubicacion, "nombre").value_or(QString()) + QStringLiteral(" / ") +
                  json_fields::text(*ubicacion, "secuencial").value_or(QString());
    keepOr(t.subscriptionKey, empresa, "subscriptionKey");
    // A synchronous write: committed when it returns, its failure reaching the enrolment.
    co_await Database().agregarTienda(t);
    co_return t;
}

QCoro::Task<void> SyncService::actualizarCertificadoDesdeResponse(ordered_json answer, QString ruc) {
    const ordered_json& certificado = requiredObject(answer, "certificado");
    const QString archivo = requiredText(certificado, "archivoCertificado");
    const QString clave = requiredText(certificado, "clave");
    // The QR code comes from "empresa", not from "certificado". All three texts are required
    // before the save is called, so an incomplete answer leaves the stored certificate alone.
    const QString codigo = requiredText(requiredObject(answer, "empresa"), "codigoSeguridadQr");
    QString usuarioId;
    for (const QChar c : ruc) {
        // Keeps ASCII digits only, in their order: "12-34 K" becomes "1234". A tax number without
        // digits gives an empty identifier.
        if (c >= u'0' && c <= u'9') usuarioId += c;
    }
    // A false result becomes an exception, which inscribirEmpresa reports as rechazada; other
    // failures of the save pass through as they are and end as fallida.
    if (!co_await CertificadoService::guardarCertificadoEnBase64(archivo, clave, codigo, usuarioId))
        throw CertificadoRechazado();
}
