#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <optional>

#include "model/cliente_model.h"

// Taxpayers ("01") and the government ("03") are invoiced with a check digit, a location and a
// country.
bool pideUbicacion(const QString& tipoReceptor);

// What the customer form says under each field; an empty text means the field keeps its rule.
struct ErroresDeCliente {
    QString identificacion;
    QString nombre;
    QString telefono;
    QString correo;
    QString dv;

    bool ninguno() const;
};

// The rules of a customer's fields, as the form shows them.
ErroresDeCliente erroresDeCliente(const ClienteModel& cliente);

// Saving a customer typed on the form. The write has committed and the customers list has been read
// again before the outcome is given; a new customer is then sent to the back-end, and the sending
// outlives the call (ClienteController::enviosEnCurso counts it).
struct GuardadoDeCliente {
    enum class Resultado {
        guardado,
        invalido,                // a field breaks its rule (erroresDeCliente): nothing was written
        sinPais,                 // a receiver that needs a location has no country
        sinUbicacion,            // ... or no location
        identificacionRepetida,  // another customer holds the identification: nothing written or sent
        fallido,                 // the database refused the write; `detalle` says why
    };
    Resultado resultado;
    QString detalle;
};

// `cliente` holds the typed values; `editado` is the stored customer being edited (none: a new one,
// which gets its id and creation date here). An edited customer keeps its id and creation date, and
// one never sent stays unsent.
QCoro::Task<GuardadoDeCliente> guardarCliente(ClienteModel cliente, std::optional<ClienteModel> editado);

struct BorradoDeCliente {
    enum class Resultado {
        borrado,
        fallido,  // `detalle` says why
    };
    Resultado resultado;
    QString detalle;
};

// Deletes the stored customer with this id; the customers list has been read again once the delete
// has committed.
QCoro::Task<BorradoDeCliente> borrarCliente(int64_t id);
