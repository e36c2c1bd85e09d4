#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

// Recovering the local "Super Admin"'s password: the back-end mails a code to the store's registered
// address and confirms it (RecuperarClaveService), both for the store's tax number as stored
// locally (trimmed). The code never reaches the log.

struct SolicitudDeRecuperacion {
    enum class Resultado {
        enviada,
        sinTienda,  // no store, or one without a tax number: nothing was asked
        fallida,    // refused or failed (logged); any failure counts as a refusal
    };
    Resultado resultado;
};

QCoro::Task<SolicitudDeRecuperacion> solicitarCodigoDeRecuperacion();

struct ConfirmacionDeRecuperacion {
    enum class Resultado {
        confirmada,  // the Super Admin may now be given a new password (actualizarClaveSuperAdmin)
        sinCodigo,   // the code, trimmed, is empty: nothing was asked
        sinTienda,   // as for the request
        invalida,    // refused or failed (logged, the code masked)
    };
    Resultado resultado;
};

QCoro::Task<ConfirmacionDeRecuperacion> confirmarCodigoDeRecuperacion(QString codigo);

struct ClaveDeSuperAdmin {
    enum class Resultado {
        actualizada,
        sinSuperAdmin,  // no local user has the profile "Super Admin"
        faltaClave,     // the new password or its repetition is empty
        noCoinciden,    // the two entries differ
        sinConfirmar,   // no recovery code has been confirmed since the last update: nothing is written
        fallida,        // the new password was refused or not written (logged); `detalle` says why
    };
    Resultado resultado;
    QString detalle;
};

// The e-mail address of the local "Super Admin", read now; empty when there is none or he has none.
QCoro::Task<QString> correoDelSuperAdmin();

// The local "Super Admin"'s new password, once the back-end has confirmed a recovery code: typed
// twice, kept exactly as typed (blanks count as text). The "Super Admin" is looked up when it runs.
// One confirmed code allows one update: the password is not written without it, whoever calls.
QCoro::Task<ClaveDeSuperAdmin> actualizarClaveSuperAdmin(QString nueva, QString repetida);
