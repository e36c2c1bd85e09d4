#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>
#include <vector>

#include "invoice/reenvio_incierto.h"
#include "model/aviso_fiscal_model.h"
#include "model/intento_model.h"
#include "model/usuario_model.h"
#include "model/venta_model.h"

// What is not settled with the service, in one place: the notices of what a start settled (until
// seen), the journal's uncertain invoices and credit notes, the cancellations awaiting their
// confirmation and the documents "por verificar". Each uncertain entry and each cancellation is
// settled by sending its very same request again, by hand from the list or by the connectivity pass.
class AsientosPendientes {
  public:
    struct Lista {
        std::vector<AvisoFiscalModel> avisos;
        std::vector<IntentoModel> inciertos;  // invoices and credit notes, oldest first
        std::vector<VentaModel> anulacionesPorConfirmar;
        std::vector<VentaModel> porVerificar;

        bool vacia() const {
            return avisos.empty() && inciertos.empty() && anulacionesPorConfirmar.empty() &&
                   porVerificar.empty();
        }
    };
    static QCoro::Task<Lista> leer();

    // What a settling came to, in words for the user.
    struct Resultado {
        bool asentado = false;  // it left the list
        QString texto;
    };
    // Sends the uncertain entry again (ReenvioIncierto::enviarDeNuevo).
    static QCoro::Task<Resultado> enviarDeNuevo(IntentoModel intento);
    // Sends the cancellation of a document awaiting confirmation again, in the name of `usuario`: the
    // very request first sent (DocumentCanceller::reenviar).
    static QCoro::Task<Resultado> confirmarAnulacion(VentaModel venta, std::optional<UsuarioModel> usuario);
    // Marks a notice seen by the user signed in now.
    static QCoro::Task<bool> marcarVisto(int64_t aviso, std::optional<UsuarioModel> usuario);

    // The connectivity pass's step: every uncertain entry sent again, then every cancellation awaiting
    // confirmation when someone is signed in (a cancellation goes out in a user's name). Yields how
    // many were settled; a failure of one is logged and the next is tried.
    static QCoro::Task<int> asentarTodo(std::optional<UsuarioModel> usuario);
};
