#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include "model/cliente_model.h"
#include "service/backend/api/refresco_resultado.h"

// Keeps the local customers in step with the back-end. Never instantiated.
class ClienteSincro {
  public:
    ClienteSincro() = delete;

    // Registers the customer with the back-end under the store's tax number and writes its flag
    // from the outcome: "sincronizado", "ya existía (409)" (both flagged as sent), or, flagged as
    // not sent, the back-end's error message or the failure's text. Back-end and transport failures
    // never reach the caller; a failure to write the record does, logged at SEVERE under its id.
    static QCoro::Task<QString> procesarCliente(ClienteModel cliente);

    // Inserts every customer the back-end lists for the store's company that is not held locally
    // (matched by identification), page after page. Without a store (or tax number) nothing is
    // asked: (0, 0, 0). A failed page request reaches the caller; the customers inserted before it stay.
    static QCoro::Task<RefrescoResultado> refrescarDesdeApi();
};
