#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "controller/aviso.h"
#include "model/usuario_model.h"
#include "model/venta_model.h"

// The later submission of a stored sale not yet authorised, from the report: once the seller entered
// his own password, the sale goes to the service on the
// later-submission road (VentaSincro), one submission of a sale at a time in the process: a
// connectivity pass sending it now gives its outcome. The sale's write has committed by the end.
struct VentaSincronizada {
    enum class Resultado { claveIncorrecta, guardada, fallida };
    Resultado resultado = Resultado::fallida;
    Aviso aviso;
};

// The password check: the refusal when `clave` is not `usuario`'s own password, none when the sale may
// be sent. A failure of the read reaches the caller.
QCoro::Task<std::optional<VentaSincronizada>> rehusoDeSincronizacion(std::optional<UsuarioModel> usuario,
                                                                     QString clave);

// Sends the sale; never fails (a failure is told in the outcome).
QCoro::Task<VentaSincronizada> sincronizarVenta(VentaModel venta);
