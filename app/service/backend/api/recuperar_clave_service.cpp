/*
 * Sends the two recovery requests as authorised GETs and turns each answer's body into a bool. The
 * public calls only build a percent-encoded path; _getBool logs the form meant for display, sends
 * the real one through AdminAuthService and hands the answer to _decodeBool, which returns a bool
 * or throws.
 */
#include "service/backend/api/recuperar_clave_service.h"

#include <QNetworkAccessManager>
#include <nlohmann/json.hpp>

#include "service/backend/api/admin_auth_service.h"
#include "service/backend/api/backend_exception.h"
#include "service/backend/api/backend_timeouts.h"
#include "utils/installation_settings.h"
#include "utils/logger.h"

RecuperarClaveService& RecuperarClaveService::instance() {
    // Allocated once and never deleted, so the instance stays usable while other statics are
    // destroyed at exit.
    static auto* service = new RecuperarClaveService(AdminAuthService::instance());
    return *service;
}

QCoro::Task<bool> RecuperarClaveService::solicitarReset(QString ruc) {
    const QByteArray path = "/auth/get-reset/" + encodeUriComponent(ruc);
    co_return co_await _getBool(path, path);
}

QCoro::Task<bool> RecuperarClaveService::confirmarReset(QString ruc, QString code) {
    const QByteArray prefix = "/auth/confirm-reset/" + encodeUriComponent(ruc) + '/';
    co_return co_await _getBool(prefix + encodeUriComponent(code), prefix + "***");
}

QCoro::Task<bool> RecuperarClaveService::_getBool(QByteArray encodedPath, QByteArray shownPath) {
    const QUrl base = InstallationSettings::instance().backendBaseUrl();
    const QString logged =
        QStringLiteral("RecuperarClaveService GET ") + QString::fromUtf8(base.toEncoded() + shownPath);
    appLog().fine(logged);

    HttpRequest request = serverRequest();
    request.url = serviceUrl(base, encodedPath);
    request.timeout = BackendTimeouts::current().recovery;
    // Lives in this coroutine's frame, so it outlasts the awaited exchange that uses it.
    QNetworkAccessManager network;
    request.headers = {{"Accept", "application/json"}};
    const HttpResponse answer = co_await _auth.sendAuthorized(std::move(request), &network, logged);
    co_return _decodeBool(answer);
}

bool RecuperarClaveService::_decodeBool(const HttpResponse& answer) {
    const QString body = QString::fromUtf8(answer.body).trimmed();
    // The status is judged before the text: a body of "true" under an error status still throws.
    if (!answer.isSuccess()) {
        throw RecuperarClaveException(
            QStringLiteral("Error HTTP %1 al comunicarse con el servicio de recuperación de contraseña.")
                .arg(answer.statusCode),
            answer.statusCode, nlohmann::ordered_json(body.toStdString()));
    }
    // The match is exact and case-sensitive after trimming: " true\n" passes, while "True", "1" or
    // an empty body reaches the throw below.
    if (body == QLatin1String("true")) return true;
    if (body == QLatin1String("false")) return false;
    throw RecuperarClaveException(QStringLiteral("La respuesta del servidor no fue un booleano reconocible."),
                                  answer.statusCode, nlohmann::ordered_json(body.toStdString()));
}
