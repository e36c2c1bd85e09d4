/*
 * Checks the seller's password and submits a stored sale, turning each result into a notice for
 * the report. The two steps are separate calls: the caller asks for the refusal first and sends
 * the sale only when there is none.
 */
#include "controller/sale_submission.h"

#include <algorithm>
#include <iterator>

#include "controller/user_passwords.h"
#include "invoice/provider/venta_sincro.h"

namespace {

using R = VentaSincronizada::Resultado;

// What the report is told of each outcome; a failure's text is the submission's own.
struct Fila {
    R resultado;
    Aviso::Tono tono;
    const char* titulo;
    const char* texto;
};

// Each Resultado needs a row here, because the lookup below uses the found row without testing for
// the end. A null text means the submission's own text is shown; an empty one stays empty.
constexpr Fila kFilas[] = {
    {R::claveIncorrecta, Aviso::Tono::error, "Contraseña Incorrecta!", ""},
    {R::guardada, Aviso::Tono::exito, "Venta guardada", "La venta se registró correctamente."},
    {R::fallida, Aviso::Tono::error, "Error al guardar", nullptr},
};

VentaSincronizada enPalabras(R resultado, const QString& texto) {
    const Fila* fila = std::find_if(std::begin(kFilas), std::end(kFilas),
                                    [resultado](const Fila& f) { return f.resultado == resultado; });
    return {resultado, Aviso{Aviso::Forma::toast, fila->tono, QString::fromUtf8(fila->titulo),
                             fila->texto ? QString::fromUtf8(fila->texto) : texto}};
}

}  // namespace

QCoro::Task<std::optional<VentaSincronizada>> rehusoDeSincronizacion(std::optional<UsuarioModel> usuario,
                                                                     QString clave) {
    QCoro::Task<bool> comprobada = claveDeUsuarioCorrecta(std::move(usuario), std::move(clave));
    if (co_await std::move(comprobada)) co_return std::nullopt;
    co_return enPalabras(R::claveIncorrecta, {});
}

QCoro::Task<VentaSincronizada> sincronizarVenta(VentaModel venta) {
    QCoro::Task<QString> enviando = VentaSincro::procesarVenta(std::move(venta));
    const QString texto = co_await std::move(enviando);
    // Only the exact text "exito" means success; whatever else comes back is the failure's message
    // and goes into the notice.
    co_return enPalabras(texto == QStringLiteral("exito") ? R::guardada : R::fallida, texto);
}
