/*
 * Gives the synchronisers the company key, a client and one common reading of how a registration
 * ended. The exception of a failed call goes through Envio::deFallo, which sorts it into an
 * outcome; informar then logs that outcome and returns the text that serves as the synchroniser's
 * answer.
 */
#include "service/backend/api/sincro_support.h"

#include "service/backend/api/admin_auth_service.h"
#include "service/backend/api/backend_exception.h"
#include "service/database/database.h"
#include "utils/logger.h"

namespace sincro {

QCoro::Task<QString> claveEmpresa() {
    const std::optional<TiendaModel> tienda = co_await Database().obtenerTienda();
    co_return tienda ? tienda->identificacion : QString();
}

std::unique_ptr<AdminApiClient> nuevoCliente() {
    return std::make_unique<AdminApiClient>(AdminAuthService::instance());
}

Envio Envio::deFallo(std::exception_ptr failure) {
    Envio envio;
    try {
        std::rethrow_exception(failure);
    } catch (const AdminApiException& e) {
        // A 409 becomes yaExistia, so sincronizado() holds for it; a 400 becomes rechazado, and
        // its message is what informar returns.
        envio.desenlace = e.statusCode() == 409 ? Desenlace::yaExistia : Desenlace::rechazado;
        envio.texto = e.message();
        envio.error = errorText(e);
    } catch (const std::exception& e) {
        envio.desenlace = Desenlace::fallo;
        // There is no service message to show here, so one text serves both the answer and the
        // log.
        envio.texto = envio.error = errorText(e);
    }
    return envio;
}

QString Envio::informar(const QString& nombre, const QString& nombreAviso) const {
    switch (desenlace) {
        case Desenlace::sincronizado:
            appLog().info(QStringLiteral("%1 sincronizado correctamente").arg(nombre));
            return QStringLiteral("sincronizado");
        case Desenlace::yaExistia:
            appLog().info(QStringLiteral("%1 ya existía en el servidor (409)").arg(nombre));
            return QStringLiteral("ya existía (409)");
        case Desenlace::rechazado:
            appLog().warning(QStringLiteral("Fallo al sincronizar %1").arg(nombreAviso), error);
            return texto;
        case Desenlace::fallo:
            appLog().warning(QStringLiteral("Fallo al sincronizar %1 (¿sin conexión?)").arg(nombreAviso),
                             error);
            return texto;
    }
    // Each enumerator returns inside the switch; this covers only a value outside the enum.
    return texto;
}

}  // namespace sincro
