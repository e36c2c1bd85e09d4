#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <exception>
#include <memory>

#include "service/backend/api/admin_api_client.h"

// What the customer and product synchronisers share.
namespace sincro {

// The company key of every call: the store's tax number, or "" without a store.
QCoro::Task<QString> claveEmpresa();
// A new administration client on a new HTTP client, with the process's one login.
std::unique_ptr<AdminApiClient> nuevoCliente();

// How one registration at the back-end ended.
struct Envio {
    enum class Desenlace { sincronizado, yaExistia, rechazado, fallo };
    Desenlace desenlace = Desenlace::sincronizado;
    QString texto;  // the service's refusal, or the failure's text
    QString error;  // the failure as the log shows it

    // The service's refusal (409: the record is there already) or any other failure of the call.
    static Envio deFallo(std::exception_ptr failure);
    // A record the back-end holds, registered now or before, counts as synchronised.
    bool sincronizado() const {
        return desenlace == Desenlace::sincronizado || desenlace == Desenlace::yaExistia;
    }
    // Logs the outcome, naming the record as `nombre` ("Cliente …") in the information lines and as
    // `nombreAviso` ("cliente …") in the warnings, and gives the synchroniser's answer.
    QString informar(const QString& nombre, const QString& nombreAviso) const;
};

}  // namespace sincro
