#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>

#include "model/intento_model.h"

// Settles an uncertain invoice or credit note of the journal by sending its very same request again:
// the same number and the same document as it was built. What the service answers settles it:
// - it authorises it: stored as authorised with its CUFE;
// - it says the number is already authorised: the service holds it, stored "por verificar";
// - it refuses it: the service holds nothing, so the entry ends and no longer counts against its
//   invoice;
// - no clear answer (no status, a temporary error, an unreadable answer): it stays uncertain.
// The send holds the issuing turn, so no other document is on its road meanwhile.
class ReenvioIncierto {
  public:
    enum class Resultado {
        autorizada,     // stored as authorised
        porVerificar,   // stored "por verificar": the service holds its number
        terminada,      // refused by the service: the entry ended with nothing stored
        sigueIncierta,  // no clear answer: still uncertain (texto says why)
        yaAsentada,     // it was settled meanwhile; nothing sent
        error,          // it could not be sent (texto)
    };
    struct ResultadoReenvio {
        Resultado resultado = Resultado::error;
        QString texto;
    };

    // The one way the application sends an uncertain entry again. Tests, and the road that replaces
    // this one, point it elsewhere; empty means `reenviar`.
    using Reenvio = std::function<QCoro::Task<ResultadoReenvio>(IntentoModel)>;
    static Reenvio& reenvio();
    // Sends `intento` again through reenvio(). Never throws.
    static QCoro::Task<ResultadoReenvio> enviarDeNuevo(IntentoModel intento);

    // The entry's own request sent again by the issuing road (DocumentIssuer::reenviarIncierto); an
    // entry of an earlier version, which recorded no request, has it rebuilt from the journal's
    // document under the entry's number.
    static QCoro::Task<ResultadoReenvio> reenviar(IntentoModel intento);
};
