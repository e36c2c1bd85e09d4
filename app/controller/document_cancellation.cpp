/*
 * Takes the cancellations page's requests to DocumentCanceller and to the CUFE registration, and
 * puts their outcomes in the page's terms. A cancellation is sent, logged under its document
 * number and then translated through a table that picks the text and where it is shown.
 * Registering a CUFE is followed by a second read of the document, whose failure does not undo the
 * first step.
 */
#include "controller/document_cancellation.h"

#include <algorithm>
#include <iterator>

#include "controller/fiscal_outcome_log.h"
#include "invoice/document_canceller.h"
#include "service/database/database.h"
#include "service/fiscal/cufe.h"
#include "utils/logger.h"

namespace {

using R = DocumentCanceller::Resultado;
using Terminada = AnulacionTerminada::Resultado;

// Which of the canceller's texts the user reads: the service's message or our own words.
enum class Texto { delServicio, propio };

// What the page is told of each of the canceller's outcomes: the page's outcome, the text, whether
// it stands on the line under the reason, and the toast beside it (none when it has no title).
struct Desenlace {
    R de;
    Terminada resultado;
    Texto texto;
    bool enLaLinea;
    Aviso::Tono tono;
    const char* titulo;
};

// One row for each outcome the page words in its own way. A success has only a toast,
// guardadoFallido has both line and toast, and the others only the line. For rechazada, the
// service's message goes to the line and no toast is made.
constexpr Desenlace kDesenlaces[] = {
    {R::anulada, Terminada::anulada, Texto::delServicio, false, Aviso::Tono::exito, "Anulación exitosa"},
    {R::guardadoFallido, Terminada::guardadoFallido, Texto::propio, true, Aviso::Tono::error,
     "Anulación no guardada"},
    {R::rechazada, Terminada::rechazada, Texto::delServicio, true, Aviso::Tono::error, nullptr},
    {R::noEnviada, Terminada::noEnviada, Texto::propio, true, Aviso::Tono::error, nullptr},
    {R::fallo, Terminada::fallo, Texto::propio, true, Aviso::Tono::error, nullptr},
    {R::porConfirmar, Terminada::resultadoIncierto, Texto::propio, true, Aviso::Tono::error, nullptr},
};

// Finds the row by the canceller's outcome and fills only the fields that row asks for; the rest
// stay empty.
AnulacionTerminada enPalabras(const DocumentCanceller::ResultadoAnulacion& r) {
    const auto fila = std::find_if(std::begin(kDesenlaces), std::end(kDesenlaces),
                                   [&](const Desenlace& d) { return d.de == r.resultado; });
    // An outcome without a row is told as a failure with our own text on the line, so a new one
    // needs its row to be told otherwise.
    if (fila == std::end(kDesenlaces)) return AnulacionTerminada{Terminada::fallo, r.texto, std::nullopt};
    const QString texto = fila->texto == Texto::delServicio ? r.mensaje : r.texto;
    AnulacionTerminada t;
    t.resultado = fila->resultado;
    if (fila->enLaLinea) t.error = texto;
    if (fila->titulo)
        t.aviso = Aviso{Aviso::Forma::toast, fila->tono, QString::fromUtf8(fila->titulo), texto};
    return t;
}

}  // namespace

QCoro::Task<std::optional<QString>> rehusoDeAnulacion(VentaModel venta, QString motivo,
                                                      std::optional<UsuarioModel> usuario) {
    DocumentCanceller::Anulacion anulacion{std::move(venta), std::move(motivo), std::move(usuario)};
    QCoro::Task<std::optional<QString>> comprobando = DocumentCanceller::rehuso(std::move(anulacion));
    co_return co_await std::move(comprobando);
}

QCoro::Task<AnulacionTerminada> anularDocumento(VentaModel venta, QString motivo,
                                                std::optional<UsuarioModel> usuario) {
    // Copied before `venta` is moved away below, because the log needs the number afterwards. A
    // document without one is logged with an empty number.
    const QString numero = venta.numeroFactura.value_or(QString());
    DocumentCanceller::Anulacion anulacion{std::move(venta), std::move(motivo), std::move(usuario)};
    QCoro::Task<DocumentCanceller::ResultadoAnulacion> anulando =
        DocumentCanceller::anular(std::move(anulacion));
    const DocumentCanceller::ResultadoAnulacion r = co_await std::move(anulando);
    // The canceller's own result is logged, before it is reduced to what the page shows.
    registrarAnulacion(numero, r);
    co_return enPalabras(r);
}

// Two separate try blocks keep the steps apart: an exception in the first becomes a refusal, one
// in the second only leaves `guardada` empty. Caught together, a CUFE already recorded would be
// told as refused.
QCoro::Task<CufeRegistrado> registrarCufeDeDocumento(int64_t ventaId, QString cufe) {
    CufeRegistrado registrado;
    try {
        QCoro::Task<std::optional<QString>> registrando = registrarCufe(ventaId, std::move(cufe));
        registrado.rehuso = co_await std::move(registrando);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo registrar el CUFE"), errorText(e));
        registrado.rehuso = QStringLiteral("No se pudo registrar el CUFE: ") + errorText(e);
    }
    // After a refusal the document is not read again, so `guardada` is empty then too.
    if (registrado.rehuso) co_return registrado;
    try {
        QCoro::Task<std::optional<VentaModel>> leyendo = Database().obtenerVentaPorId(ventaId);
        registrado.guardada = co_await std::move(leyendo);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer el documento tras registrar su CUFE"), errorText(e));
    }
    co_return registrado;
}
