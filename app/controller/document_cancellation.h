#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <optional>

#include "controller/aviso.h"
#include "model/usuario_model.h"
#include "model/venta_model.h"

// The cancellation of a document from the cancellations page, on the canceller's road
// (DocumentCanceller): what would refuse it before the user is asked, the cancellation itself
// (logged as a fiscal outcome) and what the page is told of it. Also the CUFE the shop read at the
// provider for a document "por verificar", which settles it as authorised.

struct AnulacionTerminada {
    enum class Resultado {
        anulada,           // accepted by the service and stored as cancelled
        guardadoFallido,   // accepted by the service, but the local record could not be written
        rechazada,         // the service refused it
        noEnviada,         // refused here: no user, no store, no key, no CUFE, a short reason
        fallo,             // a failure that left nothing at the service
        resultadoIncierto  // the request may have reached the service; what it did is not known
    };
    Resultado resultado = Resultado::fallo;
    // What went wrong, for the page's line under the reason; none once cancelled.
    std::optional<QString> error;
    // A toast of its own, for the outcomes that have one.
    std::optional<Aviso> aviso;
};

// Why cancelling `venta` in the name of `usuario` would be refused now (the same checks the
// cancellation runs again when it sends); none when it can go ahead. Never throws.
QCoro::Task<std::optional<QString>> rehusoDeAnulacion(VentaModel venta, QString motivo,
                                                      std::optional<UsuarioModel> usuario);

// Sends the cancellation and stores what became of it; it is carried through even when the page
// that started it is gone. Never throws.
QCoro::Task<AnulacionTerminada> anularDocumento(VentaModel venta, QString motivo,
                                                std::optional<UsuarioModel> usuario);

struct CufeRegistrado {
    // Why the CUFE was refused, for the user; none once the document is authorised with it.
    std::optional<QString> rehuso;
    // The document as stored after it, when it could be read again.
    std::optional<VentaModel> guardada;
};

// Records the CUFE of the stored document `ventaId`, then reads the document again. Never throws: a
// failure to write is logged and told as a refusal.
QCoro::Task<CufeRegistrado> registrarCufeDeDocumento(int64_t ventaId, QString cufe);
