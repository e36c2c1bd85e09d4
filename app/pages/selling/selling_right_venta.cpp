#include <qcoro/qcorotask.h>

#include <iterator>

#include "controller/selling/cart_sale.h"
#include "controller/selling/selling_controller.h"
#include "invoice/document_issuer.h"
#include "invoice/provider/envio_factura_exception.h"
#include "pages/components/dialog.h"
#include "pages/components/toast.h"
#include "pages/selling/selling_right.h"
#include "routes/app_router.h"
#include "service/fiscal/issuing_guard.h"

namespace {

SellingController& controller() {
    return sellingController();
}

// Messages are shown only while the panel is shown.
void avisar(const QPointer<SellingRight>& panel, ToastKind kind, const QString& titulo,
            const QString& texto) {
    if (panel) Toast::show(panel, kind, titulo, texto);
}

// Asks whether a sale the service could not be reached for goes offline; none once the panel is gone.
QCoro::Task<std::optional<bool>> preguntarFueraDeLinea(QPointer<SellingRight> panel) {
    if (!panel) co_return std::nullopt;
    // Named first: GCC 12 mishandles a braced temporary inside a co_await expression.
    const QStringList botones{QStringLiteral("No"), QStringLiteral("Sí")};
    const QString respuesta = co_await Dialog::ask(
        panel, QStringLiteral("Error al autorizar factura"),
        QStringLiteral("Ocurrió un error, no existe internet.\n\n¿Desea emitirla como CONSUMIDOR FINAL y "
                       "guardarla localmente para procesarla más adelante?"),
        botones);
    co_return respuesta == QStringLiteral("Sí");
}

// What became of a stored sale's PDF, when anything went wrong with it; empty when it was saved and
// printed (or no printer was asked for).
QString textoDeEntrega(const DocumentIssuer::ResultadoEmision& r) {
    if (!r.falloPdf.isEmpty()) return QStringLiteral("Su PDF no se pudo generar ni guardar: ") + r.falloPdf;
    if (r.noImpreso.isEmpty()) return QString();
    const QString guardado = r.rutaPdf ? QStringLiteral("Su PDF quedó guardado en ") + *r.rutaPdf
                                       : QStringLiteral("Su PDF no se guardó en ninguna carpeta");
    return guardado + QStringLiteral(", pero no se imprimió: ") + r.noImpreso;
}

QString conPunto(const QString& texto) {
    return texto.endsWith(u'.') ? texto : texto + u'.';
}

using Resultado = DocumentIssuer::Resultado;
using ResultadoEmision = DocumentIssuer::ResultadoEmision;

// One message to the cashier.
struct Aviso {
    ToastKind tipo;
    QString titulo;
    QString texto;
};

// What the cashier is told of one outcome of a sale: the message as the table holds it, the function
// that completes it from the result (its number, its text, the service's failure) or finds nothing to
// tell, and what else is shown after it.
struct AvisoDeResultado {
    Resultado resultado;
    ToastKind tipo;
    QStringView titulo;  // empty: the outcome shows no message of its own
    QStringView texto;
    std::optional<Aviso> (*redactar)(Aviso, const ResultadoEmision&) = nullptr;
    void (*ademas)(const QPointer<SellingRight>&, const ResultadoEmision&) = nullptr;

    Aviso aviso() const { return {tipo, titulo.toString(), texto.toString()}; }
};

// A stored sale whose PDF was not saved or printed is still a sale: its message says so, in the tone
// of a warning, not as a failure of the sale.
QString entregaDe(const ResultadoEmision& r) {
    return r.almacenado() ? textoDeEntrega(r) : QString();
}

// A number the service may hold is named in every message that ends the attempt.
std::optional<Aviso> conNumeroPorVerificar(Aviso a, const ResultadoEmision& r) {
    if (r.numeroConsumido) a.texto += u' ' + r.texto;
    return a;
}

std::optional<Aviso> textoDelResultado(Aviso a, const ResultadoEmision& r) {
    a.texto = r.texto;
    return a;
}

std::optional<Aviso> trasElTexto(Aviso a, const ResultadoEmision& r) {
    a.texto += r.texto;
    return a;
}

// The service's own error text, when its answer carried one.
std::optional<Aviso> errorDelServicio(Aviso a, const ResultadoEmision& r) {
    if (r.fallo) a.texto = r.fallo->error().value_or(a.texto);
    return a;
}

// The sequence moved past a number the service already held.
std::optional<Aviso> numeroUsado(Aviso a, const ResultadoEmision& r) {
    a.texto = QStringLiteral("El servicio ya tenía la factura ") + r.numero +
              QStringLiteral(". El secuencial pasó a ") + r.texto +
              QStringLiteral(": envíe la venta de nuevo.");
    return a;
}

std::optional<Aviso> autorizada(Aviso a, const ResultadoEmision& r) {
    const QString entrega = entregaDe(r);
    if (entrega.isEmpty()) return a;
    a.tipo = ToastKind::warning;
    a.texto = QStringLiteral("La venta ") + r.numero + QStringLiteral(" se registró correctamente. ") +
              conPunto(entrega);
    return a;
}

std::optional<Aviso> fueraDeLinea(Aviso a, const ResultadoEmision& r) {
    const QString entrega = entregaDe(r);
    if (!entrega.isEmpty()) a.texto += u' ' + conPunto(entrega);
    return a;
}

// Only a stored one comes here: a number consumed is told as "por verificar" before the table.
std::optional<Aviso> autorizadaIlegible(Aviso a, const ResultadoEmision& r) {
    if (!r.almacenado()) return std::nullopt;
    a.texto = QStringLiteral("La venta ") + r.numero +
              QStringLiteral(
                  " fue autorizada y quedó guardada, pero el documento autorizado no se pudo leer y "
                  "no se generó su PDF: ") +
              r.texto;
    return a;
}

// An error status also names the HTTP status it came with.
void avisarEstado(const QPointer<SellingRight>& panel, const ResultadoEmision& r) {
    const QString status =
        r.fallo && r.fallo->statusCode() ? QString::number(*r.fallo->statusCode()) : QStringLiteral("null");
    avisar(panel, ToastKind::error, QStringLiteral("Error al autorizar factura"),
           QStringLiteral("Error (") + status +
               QStringLiteral(") al autorizar la factura. Comuniquese con soporte."));
}

// The number is consumed and the service may hold the sale: sending the cart again would issue it
// twice, so it stays for the cashier to check first. A cart set aside "por confirmar" is sent again
// as the very same request, and the outcomes that end the attempt name the number themselves.
constexpr AvisoDeResultado porVerificarAntes{Resultado::porVerificar, ToastKind::error,
                                             u"Factura por verificar", u"", textoDelResultado};

// In the order of the outcomes, one row each.
constexpr AvisoDeResultado avisos[] = {
    {Resultado::autorizada, ToastKind::success, u"Venta guardada", u"La venta se registró correctamente.",
     autorizada},
    {Resultado::fueraDeLinea, ToastKind::warning, u"Factura guardada localmente",
     u"Factura emitida como CONSUMIDOR FINAL y guardada para procesamiento posterior.", fueraDeLinea},
    {Resultado::rechazada, ToastKind::error, u"Error al autorizar factura", u"Error del servidor",
     errorDelServicio},
    {Resultado::numeroUsado, ToastKind::warning, u"Número ya usado", u"", numeroUsado},
    {Resultado::errorConexion, ToastKind::error, u"Error al autorizar factura",
     u"Error 01 al autorizar la factura. Comuniquese con soporte."},
    {Resultado::respuestaInvalida, ToastKind::error, u"Error al autorizar factura",
     u"Error 02 al autorizar la factura. Comuniquese con soporte."},
    {Resultado::errorEstado, ToastKind::error, u"Error al autorizar", u"Error desconocido.", errorDelServicio,
     avisarEstado},
    {Resultado::autorizadaIlegible, ToastKind::warning, u"Venta guardada", u"", autorizadaIlegible},
    // Stored and over, yet not a normal authorisation: the cashier checks the number with the
    // provider, and nothing here sends it again.
    {Resultado::porVerificar, ToastKind::warning, u"Factura por verificar", u"", textoDelResultado},
    // Nobody was left to ask about the offline road.
    {Resultado::sinRespuesta, ToastKind::error, u"", u""},
    // Set aside under its number: pressing again with this cart sends the very same request.
    {Resultado::porConfirmar, ToastKind::error, u"Factura por confirmar", u"", textoDelResultado},
    {Resultado::yaEmitida, ToastKind::warning, u"Venta ya facturada", u"", textoDelResultado},
    {Resultado::fueraDeLineaRehusada, ToastKind::error, u"Factura no procesada",
     u"La factura no fue emitida. Intente nuevamente o contacte con soporte.", conNumeroPorVerificar},
    {Resultado::firmaFallida, ToastKind::error, u"Error al firmar factura",
     u"No se pudo firmar la factura localmente; no se guardó nada. Intente nuevamente.",
     conNumeroPorVerificar},
    // Logged by the issuer; the cart, the fields and the choices stay for another try.
    {Resultado::error, ToastKind::error, u"Error al procesar venta", u"Ocurrió un error: ", trasElTexto},
    {Resultado::enCurso, ToastKind::error, u"", u""},
    {Resultado::sinLineas, ToastKind::error, u"", u""},
    {Resultado::nombreRequerido, ToastKind::error, u"Nombre requerido",
     u"Todos los items deben tener un nombre."},
    {Resultado::sinUsuario, ToastKind::error, u"Usuario requerido",
     u"Inicie sesión con un usuario activo para emitir facturas."},
    {Resultado::sinTipoPago, ToastKind::error, u"Tipo de pago requerido", u"Seleccione un método de pago."},
};

constexpr bool enOrden() {
    for (std::size_t i = 0; i < std::size(avisos); ++i) {
        if (static_cast<std::size_t>(avisos[i].resultado) != i) return false;
    }
    return true;
}
static_assert(enOrden() && std::size(avisos) == static_cast<std::size_t>(Resultado::sinTipoPago) + 1,
              "every outcome of a sale has its row, in its place");

const AvisoDeResultado& avisoPara(Resultado resultado, bool numeroConsumido) {
    const bool terminaConNumero = resultado == Resultado::porConfirmar ||
                                  resultado == Resultado::fueraDeLineaRehusada ||
                                  resultado == Resultado::firmaFallida;
    if (numeroConsumido && !terminaConNumero) return porVerificarAntes;
    return avisos[static_cast<std::size_t>(resultado)];
}

}  // namespace

bool SellingRight::isIssuing() {
    return IssuingGuard::isIssuing();
}

QCoro::Task<void> SellingRight::_procesarVenta(QPointer<SellingRight> panel, Entrada entrada) {
    if (!panel || ventaEnCurso()) co_return;
    if (!panel->validarFormulario()) co_return;

    SellingController& c = controller();
    DocumentIssuer::Venta venta;
    venta.vendedor = c.usuarioSeleccionado.value();
    if (entrada.tipoPago) venta.tipoPago = entrada.tipoPago->codigo;
    venta.informacion = entrada.informacion;
    venta.impresora = entrada.impresora;
    venta.confirmarFueraDeLinea = [panel]() { return preguntarFueraDeLinea(panel); };
    QCoro::Task<DocumentIssuer::ResultadoEmision> emitiendo = venderCarro(std::move(venta));
    const DocumentIssuer::ResultadoEmision r = co_await std::move(emitiendo);
    avisarResultado(panel, r);
    // The counter starts a new sale: the fields go with the cart.
    if (!r.carroPagado) co_return;
    if (panel) panel->limpiarFormulario();
    if (!r.falloStock.isEmpty()) {
        avisar(
            panel, ToastKind::error, QStringLiteral("Error al actualizar inventario"),
            QStringLiteral("La venta quedó guardada, pero el stock no se pudo actualizar: ") + r.falloStock);
    }
    if (!r.falloCarro.isEmpty()) {
        avisar(panel, ToastKind::error, QStringLiteral("Error al procesar venta"),
               QStringLiteral("Ocurrió un error: ") + r.falloCarro);
    }
}

void SellingRight::avisarResultado(const QPointer<SellingRight>& panel,
                                   const DocumentIssuer::ResultadoEmision& r) {
    const AvisoDeResultado& fila = avisoPara(r.resultado, r.numeroConsumido);
    const std::optional<Aviso> aviso = fila.redactar ? fila.redactar(fila.aviso(), r) : fila.aviso();
    if (aviso && !aviso->titulo.isEmpty()) avisar(panel, aviso->tipo, aviso->titulo, aviso->texto);
    if (fila.ademas) fila.ademas(panel, r);
}

void SellingRight::abrirInicio() {
    if (AppRouter* router = AppRouter::of(this)) router->push(QStringLiteral("/"));
}
