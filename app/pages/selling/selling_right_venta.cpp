#include <qcoro/qcorotask.h>
#include <QDateTime>

#include "controller/auth_controller.h"
#include "controller/selling/selling_controller.h"
#include "invoice/document_issuer.h"
#include "invoice/issuing_guard.h"
#include "invoice/provider/envio_factura_exception.h"
#include "pages/components/dialog.h"
#include "pages/components/toast.h"
#include "pages/selling/selling_right.h"
#include "routes/app_router.h"
#include "service/database.h"
#include "service/service_locator.h"
#include "utils/logger.h"

namespace {

bool gVentaEnCurso = false;  // a sale of the counter is being issued; the cart is the one it issues

const QString kFalloEmision = QStringLiteral("Fallo en la emision de la factura");

SellingController& controller() {
    return serviceLocator().get<SellingController>();
}

// Messages are shown only while the panel is shown.
void avisar(const QPointer<SellingRight>& panel, ToastKind kind, const QString& titulo,
            const QString& texto) {
    if (panel) Toast::show(panel, kind, titulo, texto);
}

// Cleared on every way out of the road, also when the panel is gone by then.
struct Guardia {
    QPointer<SellingRight> panel;
    bool* enCurso;
    ~Guardia() {
        gVentaEnCurso = false;
        if (panel) *enCurso = false;
    }
};

ProductItemModel lineaVendida(const ProductoModel& linea) {
    ProductItemModel item;
    item.id = linea.id;
    item.descripcion = linea.descripcion;
    item.codigoPrincipal = linea.codigoPrincipal;
    item.codigoAuxiliar = linea.codigoAuxiliar;
    item.cantidadProducto = linea.cantidadProducto;
    item.precioUnitario = linea.precioUnitario;
    item.descuentoUnitario = linea.descuentoUnitario;
    item.medida = linea.medida;
    item.esSincronizado = linea.esSincronizado;
    item.estado = linea.estado;
    item.cantidad = linea.cantidad;
    item.itbms = linea.itbms.value_or(0.0);
    item.codigoCPBS = linea.codigoCPBS;
    return item;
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
    if (!panel || panel->_enCurso || gVentaEnCurso) co_return;
    panel->_enCurso = true;
    gVentaEnCurso = true;
    Guardia guardia{panel, &panel->_enCurso};
    bool fallo = false;
    QString texto;
    try {
        co_await _intentarVenta(panel, std::move(entrada));
    } catch (const std::exception& e) {
        fallo = true;
        texto = errorText(e);
    } catch (...) {
        fallo = true;
        texto = QStringLiteral("error desconocido");
    }
    if (!fallo) co_return;
    // The cart, the fields and the choices stay as they were, so the user can try again.
    appLog().severe(kFalloEmision, texto);
    avisar(panel, ToastKind::error, QStringLiteral("Error al procesar venta"),
           QStringLiteral("Ocurrió un error: ") + texto);
}

QCoro::Task<void> SellingRight::_intentarVenta(QPointer<SellingRight> panel, Entrada entrada) {
    using R = DocumentIssuer::Resultado;
    SellingController& c = controller();
    if (!panel->validarFormulario()) co_return;

    const CartState carro = c.carro().value();
    if (!carro.isLoaded() || carro.cart->items.empty()) co_return;
    // The stock update works on the lines as they were when the attempt began.
    const std::vector<ProductoModel> lineas = carro.cart->items;
    for (const ProductoModel& linea : lineas) {
        if (linea.descripcion.trimmed().isEmpty()) {
            avisar(panel, ToastKind::error, QStringLiteral("Nombre requerido"),
                   QStringLiteral("Todos los items deben tener un nombre."));
            co_return;
        }
    }
    std::vector<ProductItemModel> items;
    for (const ProductoModel& linea : lineas) items.push_back(lineaVendida(linea));
    const std::optional<ClienteModel> cliente = c.clienteSeleccionado.value();
    const std::optional<QString> consumidorFinal = c.consumidorFinal.value();
    const std::optional<UsuarioModel> usuario = c.usuarioSeleccionado.value();

    // Issuing needs a signed-in, active seller, checked now and not only when the panel was drawn.
    const std::optional<UsuarioModel> vendedor = co_await usuarioActivo(usuario);
    if (!vendedor) {
        avisar(panel, ToastKind::error, QStringLiteral("Usuario requerido"),
               QStringLiteral("Inicie sesión con un usuario activo para emitir facturas."));
        co_return;
    }
    if (!entrada.tipoPago) {
        avisar(panel, ToastKind::error, QStringLiteral("Tipo de pago requerido"),
               QStringLiteral("Seleccione un método de pago."));
        co_return;
    }

    const Cart& cart = *carro.cart;
    DocumentIssuer::Documento documento;
    VentaModel& venta = documento.venta;
    venta.cliente = cliente ? cliente->id : std::nullopt;
    venta.consumidorFinal = consumidorFinal;
    venta.cufe = QStringLiteral("NA");
    venta.esSincronizado = true;
    venta.estado = VentaModel::kEstadoPendiente;
    venta.descuento = 0;
    venta.precioTotal = cart.precioTotal();
    venta.fechaCreacion = QDateTime::currentDateTime();
    venta.informacion = entrada.informacion;
    venta.items = std::move(items);
    venta.productoTotal = cart.productoTotal();
    venta.tipoPago = entrada.tipoPago->codigo;
    venta.tipoReceptor = cliente ? cliente->tipoReceptor : QStringLiteral("02");
    venta.usuario = vendedor->id;
    documento.tipoDocumento = QStringLiteral("01");
    documento.fueraDeLinea = true;
    documento.confirmarFueraDeLinea = [panel]() { return preguntarFueraDeLinea(panel); };
    documento.papelDeTienda = true;
    documento.impresora = entrada.impresora;

    QCoro::Task<DocumentIssuer::ResultadoEmision> emitiendo = DocumentIssuer::emitir(std::move(documento));
    const DocumentIssuer::ResultadoEmision r = co_await std::move(emitiendo);
    const std::optional<EnvioFacturaException>& falloEnvio = r.fallo;

    // A stored sale whose PDF was not saved or printed is still a sale: its message says so, in the
    // tone of a warning, not as a failure of the sale.
    const QString entrega = r.almacenado() ? textoDeEntrega(r) : QString();
    // A number the service may hold is named in every message that ends the attempt.
    const QString porVerificar = r.numeroConsumido ? u' ' + r.texto : QString();
    if (r.numeroConsumido && r.resultado != R::fueraDeLineaRehusada && r.resultado != R::firmaFallida) {
        // The number is consumed and the service may hold the sale: sending the cart again would
        // issue it twice, so it stays for the cashier to check first.
        avisar(panel, ToastKind::error, QStringLiteral("Factura por verificar"), r.texto);
        co_return;
    }
    switch (r.resultado) {
        case R::numeroUsado:
            // The sequence moved past a number the service already held; the cart stays as it is.
            avisar(panel, ToastKind::warning, QStringLiteral("Número ya usado"),
                   QStringLiteral("El servicio ya tenía la factura ") + r.numero +
                       QStringLiteral(". El secuencial pasó a ") + r.texto +
                       QStringLiteral(": envíe la venta de nuevo."));
            co_return;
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
            co_return;  // never: a number consumed is handled above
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
            co_return;
        case R::firmaFallida:
            // Nothing is stored; the cart stays for another try.
            avisar(panel, ToastKind::error, QStringLiteral("Error al firmar factura"),
                   QStringLiteral(
                       "No se pudo firmar la factura localmente; no se guardó nada. Intente nuevamente.") +
                       porVerificar);
            co_return;
        case R::error:
            // Logged by the road; the cart, the fields and the choices stay for another try.
            avisar(panel, ToastKind::error, QStringLiteral("Error al procesar venta"),
                   QStringLiteral("Ocurrió un error: ") + r.texto);
            co_return;
    }

    // The clearing steps.
    if (panel) panel->limpiarFormulario();
    c.clienteSeleccionado.set(std::nullopt);
    c.tipoPagoSeleccionado.set(std::nullopt);
    if (r.almacenado()) {
        QString falloStock;
        try {
            co_await c.updateBatch(lineas);
        } catch (const std::exception& e) {
            falloStock = errorText(e);
        }
        if (!falloStock.isEmpty()) {
            appLog().severe(QStringLiteral("Fallo al actualizar el inventario tras la venta ") + r.numero,
                            falloStock);
            avisar(panel, ToastKind::error, QStringLiteral("Error al actualizar inventario"),
                   QStringLiteral("La venta quedó guardada, pero el stock no se pudo actualizar: ") +
                       falloStock);
        }
    }
    QCoro::Task<void> vaciando = c.dispatch(CartPaid{});
    co_await std::move(vaciando);
}

void SellingRight::abrirInicio() {
    if (AppRouter* router = AppRouter::of(this)) router->push(QStringLiteral("/"));
}
