#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>

// Deleting a stored sale, a fiscal record: only with the sale-deletion password of the
// installation settings, entered while the signed-in user's stored record is active (checked when
// the deletion runs). The deletion has committed before the outcome is given, and the dashboard's
// values have been computed again.
struct BorradoDeVenta {
    enum class Resultado {
        borrada,
        ajustesIlegibles,  // the installation settings could not be read; `detalle` says why
        sinClave,          // no sale-deletion password is configured
        sinUsuario,        // nobody signed in, or his account is gone or deactivated
        claveIncorrecta,
        fallida,  // the database refused the deletion; `detalle` says why, nothing was deleted
    };
    Resultado resultado;
    QString detalle;
};

// The settings are read again, so a password set while the application runs counts at once. The
// entry is compared in constant time; nothing is deleted unless every check passes.
QCoro::Task<BorradoDeVenta> eliminarVentaConClave(int64_t ventaId, QString clave);
