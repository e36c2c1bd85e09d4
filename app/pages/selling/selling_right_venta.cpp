#include <qcoro/qcorotask.h>

#include "controller/selling/cart_sale.h"
#include "controller/selling/selling_controller.h"
#include "invoice/document_issuer.h"
#include "invoice/provider/envio_factura_exception.h"
#include "pages/components/dialog.h"
#include "pages/components/toast.h"
#include "pages/selling/selling_right.h"
#include "routes/app_router.h"
#include "service/backend/service_locator.h"
#include "service/fiscal/issuing_guard.h"

namespace {

SellingController& controller() {
    return serviceLocator().get<SellingController>();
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
    using R = DocumentIssuer::Resultado;
    const std::optional<EnvioFacturaException>& falloEnvio = r.fallo;

    // A stored sale whose PDF was not saved or printed is still a sale: its message says so, in the
    // tone of a warning, not as a failure of the sale.
    const QString entrega = r.almacenado() ? textoDeEntrega(r) : QString();
    // A number the service may hold is named in every message that ends the attempt.
    const QString porVerificar = r.numeroConsumido ? u' ' + r.texto : QString();
    if (r.resultado == R::porConfirmar) {
        // Set aside under its number: pressing again with this cart sends the very same request.
        avisar(panel, ToastKind::error, QStringLiteral("Factura por confirmar"), r.texto);
        return;
    }
    if (r.numeroConsumido && r.resultado != R::fueraDeLineaRehusada && r.resultado != R::firmaFallida) {
        // The number is consumed and the service may hold the sale: sending the cart again would
        // issue it twice, so it stays for the cashier to check first.
        avisar(panel, ToastKind::error, QStringLiteral("Factura por verificar"), r.texto);
        return;
    }
    switch (r.resultado) {
        case R::numeroUsado:
            // The sequence moved past a number the service already held.
            avisar(panel, ToastKind::warning, QStringLiteral("Número ya usado"),
                   QStringLiteral("El servicio ya tenía la factura ") + r.numero +
                       QStringLiteral(". El secuencial pasó a ") + r.texto +
                       QStringLiteral(": envíe la venta de nuevo."));
            break;
        case R::autorizada:
            if (entrega.isEmpty()) {
                avisar(panel, ToastKind::success, QStringLiteral("Venta guardada"),
                       QStringLiteral("La venta se registró correctamente."));
            } else {
                avisar(panel, ToastKind::warning, QStringLiteral("Venta guardada"),
                       QStringLiteral("La venta ") + r.numero +
                           QStringLiteral(" se registró correctamente. ") + conPunto(entrega));
            }
            break;
        case R::fueraDeLinea:
            avisar(panel, ToastKind::warning, QStringLiteral("Factura guardada localmente"),
                   QStringLiteral(
                       "Factura emitida como CONSUMIDOR FINAL y guardada para procesamiento posterior.") +
                       (entrega.isEmpty() ? QString() : u' ' + conPunto(entrega)));
            break;
        case R::autorizadaIlegible:
            if (r.almacenado()) {
                avisar(panel, ToastKind::warning, QStringLiteral("Venta guardada"),
                       QStringLiteral("La venta ") + r.numero +
                           QStringLiteral(" fue autorizada y quedó guardada, pero el documento autorizado no "
                                          "se pudo leer y no se generó su PDF: ") +
                           r.texto);
                break;
            }
            break;  // never: a number consumed is handled above
        case R::porVerificar:
            // Stored and over, yet not a normal authorisation: the cashier checks the number with
            // the provider, and nothing here sends it again.
            avisar(panel, ToastKind::warning, QStringLiteral("Factura por verificar"), r.texto);
            break;
        case R::errorConexion:
            avisar(panel, ToastKind::error, QStringLiteral("Error al autorizar factura"),
                   QStringLiteral("Error 01 al autorizar la factura. Comuniquese con soporte."));
            break;
        case R::respuestaInvalida:
            avisar(panel, ToastKind::error, QStringLiteral("Error al autorizar factura"),
                   QStringLiteral("Error 02 al autorizar la factura. Comuniquese con soporte."));
            break;
        case R::rechazada:
            avisar(panel, ToastKind::error, QStringLiteral("Error al autorizar factura"),
                   falloEnvio->error().value_or(QStringLiteral("Error del servidor")));
            break;
        case R::errorEstado: {
            avisar(panel, ToastKind::error, QStringLiteral("Error al autorizar"),
                   falloEnvio->error().value_or(QStringLiteral("Error desconocido.")));
            const QString status = falloEnvio->statusCode() ? QString::number(*falloEnvio->statusCode())
                                                            : QStringLiteral("null");
            avisar(panel, ToastKind::error, QStringLiteral("Error al autorizar factura"),
                   QStringLiteral("Error (") + status +
                       QStringLiteral(") al autorizar la factura. Comuniquese con soporte."));
            break;
        }
        case R::fueraDeLineaRehusada:
            avisar(panel, ToastKind::error, QStringLiteral("Factura no procesada"),
                   QStringLiteral("La factura no fue emitida. Intente nuevamente o contacte con soporte.") +
                       porVerificar);
            break;
        case R::sinRespuesta:
            // Nobody was left to ask about the offline road.
            break;
        case R::porConfirmar:
            break;  // told above
        case R::yaEmitida:
            avisar(panel, ToastKind::warning, QStringLiteral("Venta ya facturada"), r.texto);
            break;
        case R::firmaFallida:
            avisar(panel, ToastKind::error, QStringLiteral("Error al firmar factura"),
                   QStringLiteral(
                       "No se pudo firmar la factura localmente; no se guardó nada. Intente nuevamente.") +
                       porVerificar);
            break;
        case R::error:
            // Logged by the issuer; the cart, the fields and the choices stay for another try.
            avisar(panel, ToastKind::error, QStringLiteral("Error al procesar venta"),
                   QStringLiteral("Ocurrió un error: ") + r.texto);
            break;
        case R::enCurso:
        case R::sinLineas:
            break;
        case R::nombreRequerido:
            avisar(panel, ToastKind::error, QStringLiteral("Nombre requerido"),
                   QStringLiteral("Todos los items deben tener un nombre."));
            break;
        case R::sinUsuario:
            avisar(panel, ToastKind::error, QStringLiteral("Usuario requerido"),
                   QStringLiteral("Inicie sesión con un usuario activo para emitir facturas."));
            break;
        case R::sinTipoPago:
            avisar(panel, ToastKind::error, QStringLiteral("Tipo de pago requerido"),
                   QStringLiteral("Seleccione un método de pago."));
            break;
    }
}

void SellingRight::abrirInicio() {
    if (AppRouter* router = AppRouter::of(this)) router->push(QStringLiteral("/"));
}
