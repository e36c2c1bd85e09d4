#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QXmlStreamReader>
#include <nlohmann/json.hpp>

#include "controller/auth_controller.h"
#include "controller/selling/selling_controller.h"
#include "controller/tienda_controller.h"
#include "helper/certificate_password.h"
#include "invoice/envio_factura_exception.h"
#include "invoice/factura_json_generador.h"
#include "invoice/fep_api.h"
#include "invoice/pdf/invoice_pdf.h"
#include "invoice/pdf/papel_config.h"
#include "model/respuesta_model.h"
#include "pages/components/dialog.h"
#include "pages/components/toast.h"
#include "pages/selling/selling_right.h"
#include "routes/app_router.h"
#include "service/api/backend_timeouts.h"
#include "service/database.h"
#include "service/http_exchange.h"
#include "service/printing/printing_service.h"
#include "service/printing/share_save.h"
#include "service/service_locator.h"
#include "utils/logger.h"
#include "utils/rfe_xml_builder.h"
#include "utils/rfe_xml_reader.h"

using nlohmann::ordered_json;

namespace {

bool gEmitiendo = false;  // one document at a time in the process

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
        gEmitiendo = false;
        if (panel) *enCurso = false;
    }
};

// The store value that the screens watch is read again; not awaited, and a failure only logged.
QCoro::Task<void> refrescarTienda() {
    try {
        co_await tiendaController().refresh();
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer la tienda de nuevo"), errorText(e));
    }
}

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

QString numeroDocumento(const ordered_json& request) {
    return QString::fromStdString(request.at("gdgen").at("dnroDF").get<std::string>());
}

// Shares the PDF under the document number, then prints it on the chosen printer.
QCoro::Task<void> entregarPdf(QByteArray pdf, QString numero, QString impresora) {
    QCoro::Task<std::optional<QString>> compartiendo =
        shareSave(pdf, numero, SellingRight::issuing().pdfFolder);
    co_await std::move(compartiendo);
    QCoro::Task<void> imprimiendo = printPdfToSelectedComputerPrinter(numero, pdf, impresora);
    co_await std::move(imprimiendo);
}

// What the submission ended in, tested in the road's order.
enum class Envio { autorizada, conexion, respuestaInvalida, rechazo, errorEstado, sinRespuesta, ilegible };

}  // namespace

bool SellingRight::isIssuing() {
    return gEmitiendo;
}

std::optional<PapelConfig> SellingRight::_papelConfigDeTienda(const std::optional<TiendaModel>& tienda) {
    const std::optional<double> ancho = tienda ? tienda->anchoPapelMm : std::nullopt;
    const double margen = tienda ? tienda->margenIzqMm.value_or(0.0) : 0.0;
    if (!ancho && !(margen > 0)) return std::nullopt;
    const double letra = tienda ? tienda->tamanoLetraBase.value_or(7.0) : 7.0;
    return PapelConfig::termicaAncho(ancho.value_or(56.0), letra, margen);
}

QCoro::Task<QByteArray> SellingRight::generarXMLFirmado(VentaModel venta, SignerOptions signer) {
    const ordered_json request =
        co_await facturaJsonGenerador(std::nullopt, QStringLiteral("01"), venta, QStringLiteral("03"));
    const QString xml = buildRfeXml(request);
    const std::optional<FirmaModel> firma = co_await Database().obtenerFirma();
    if (!firma) throw std::runtime_error("No hay un certificado de firma registrado.");
    if (!firma->passwordCifrado || !firma->iv || !firma->certificado)
        throw std::runtime_error("El certificado de firma registrado está incompleto.");
    const QString password = co_await aesDecryptString(*firma->passwordCifrado, *firma->iv, firma->usuarioId);
    const QByteArray certificado = QByteArray::fromBase64(firma->certificado->toLatin1());
    if (!firma->code || firma->code->trimmed().isEmpty()) {
        appLog().severe(QStringLiteral("Fallo en la ejecucion de la firma"),
                        QStringLiteral("El certificado no tiene código de seguridad."));
        co_return QByteArray();
    }
    QByteArray firmado;
    try {
        firmado = co_await firmarRfeWindows(certificado, password, *firma->code, xml, std::move(signer));
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo en la ejecucion de la firma"), errorText(e));
        firmado.clear();
    }
    co_return firmado;
}

std::optional<QString> SellingRight::obtenerDatoXml(const QByteArray& firmado) {
    QXmlStreamReader reader(firmado);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            appLog().severe(QStringLiteral("Fallo en la lectura del XML"),
                            QStringLiteral("El documento declara un DTD."));
            return std::nullopt;
        }
        if (token == QXmlStreamReader::StartElement && reader.qualifiedName() == QLatin1String("dId")) {
            const QString texto = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            if (reader.hasError()) break;
            return texto;
        }
    }
    if (reader.hasError()) {
        appLog().severe(QStringLiteral("Fallo en la lectura del XML"), reader.errorString());
    }
    return std::nullopt;
}

QCoro::Task<void> SellingRight::_procesarVenta(QPointer<SellingRight> panel, Entrada entrada) {
    if (!panel || panel->_enCurso || gEmitiendo) co_return;
    panel->_enCurso = true;
    gEmitiendo = true;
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
    VentaModel venta;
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

    const ordered_json request = co_await facturaJsonGenerador(std::nullopt, QStringLiteral("01"), venta);
    const QString numero = numeroDocumento(request);

    const std::optional<TiendaModel> tienda = co_await Database().obtenerTienda();
    appLog().warning(QStringLiteral("JSON generado:"), QString::fromStdString(request.dump()));

    Envio envio = Envio::autorizada;
    std::optional<FacturaAutorizada> autorizada;
    std::optional<EnvioFacturaException> falloEnvio;
    QString textoFallo;
    try {
        // Each call is made into a named task before it is awaited: GCC 12 mishandles temporaries
        // (the key, a layout, an event) inside a co_await expression.
        QCoro::Task<FacturaAutorizada> enviando = enviarFacturaAFepApi(
            request, tienda ? tienda->subscriptionKey : QString(), BackendTimeouts::current().invoice);
        autorizada = co_await std::move(enviando);
    } catch (const ConexionFacturaException& e) {
        envio = Envio::conexion;
        falloEnvio = e;
    } catch (const RespuestaInvalidaFacturaException& e) {
        envio = Envio::respuestaInvalida;
        falloEnvio = e;
    } catch (const AutorizacionInvalidaException& e) {
        envio = Envio::rechazo;
        falloEnvio = e;
    } catch (const EnvioFacturaException& e) {
        envio = Envio::errorEstado;
        falloEnvio = e;
    } catch (const TransportFailure& e) {
        envio = Envio::sinRespuesta;
        textoFallo = errorText(e);
    } catch (const RfeParseError& e) {
        envio = Envio::ilegible;
        textoFallo = errorText(e);
    } catch (const RfeTypeError& e) {
        envio = Envio::ilegible;
        textoFallo = errorText(e);
    }
    if (falloEnvio) appLog().severe(kFalloEmision, falloEnvio->toString());

    bool guardada = false;
    bool fuera = false;  // whether the offline road is taken
    QString falloPosterior;
    switch (envio) {
        case Envio::autorizada: {
            venta.numeroFactura = numero;
            venta.cufe = autorizada->datosFactura.dId;
            venta.estado = VentaModel::kEstadoAutorizada;
            venta = co_await Database().agregarVentaConSecuencial(venta);
            guardada = true;
            refrescarTienda();
            try {
                QCoro::Task<QByteArray> pdfTask =
                    buildPdf(autorizada->datosFactura, false, _papelConfigDeTienda(tienda));
                const QByteArray pdf = co_await std::move(pdfTask);
                co_await entregarPdf(pdf, numero, entrada.impresora);
            } catch (const std::exception& e) {
                falloPosterior = errorText(e);
            }
            avisar(panel, ToastKind::success, QStringLiteral("Venta guardada"),
                   QStringLiteral("La venta se registró correctamente."));
            break;
        }
        case Envio::conexion:
            avisar(panel, ToastKind::error, QStringLiteral("Error al autorizar factura"),
                   QStringLiteral("Error 01 al autorizar la factura. Comuniquese con soporte."));
            break;
        case Envio::respuestaInvalida:
            // An answer with a success status that cannot be read may carry an authorisation: its
            // number is never used again, and what the service said is kept.
            if (falloEnvio->statusCode() && *falloEnvio->statusCode() >= 200 &&
                *falloEnvio->statusCode() <= 299) {
                co_await Database().actualizarSecuencial();
                refrescarTienda();
                QCoro::Task<void> guardando = Database().crearRepuesta(respuestaDeErrorDeEnvio(*falloEnvio));
                co_await std::move(guardando);
            }
            avisar(panel, ToastKind::error, QStringLiteral("Error al autorizar factura"),
                   QStringLiteral("Error 02 al autorizar la factura. Comuniquese con soporte."));
            break;
        case Envio::rechazo:
            avisar(panel, ToastKind::error, QStringLiteral("Error al autorizar factura"),
                   falloEnvio->error().value_or(QStringLiteral("Error del servidor")));
            break;
        case Envio::errorEstado: {
            avisar(panel, ToastKind::error, QStringLiteral("Error al autorizar"),
                   falloEnvio->error().value_or(QStringLiteral("Error desconocido.")));
            QCoro::Task<void> guardando = Database().crearRepuesta(respuestaDeErrorDeEnvio(*falloEnvio));
            co_await std::move(guardando);
            const QString status = falloEnvio->statusCode() ? QString::number(*falloEnvio->statusCode())
                                                            : QStringLiteral("null");
            avisar(panel, ToastKind::error, QStringLiteral("Error al autorizar factura"),
                   QStringLiteral("Error (") + status +
                       QStringLiteral(") al autorizar la factura. Comuniquese con soporte."));
            break;
        }
        case Envio::ilegible: {
            // The service said "AUTORIZADO" but its document cannot be read: the number is consumed
            // like any answer that may carry an authorisation, then the failure is reported.
            co_await Database().actualizarSecuencial();
            refrescarTienda();
            RespuestaModel respuesta;
            respuesta.fecha = QDateTime::currentDateTime();
            respuesta.statusCode = QStringLiteral("200");
            respuesta.message = QStringLiteral("La factura autorizada no se pudo leer.");
            respuesta.errors = QStringList{textoFallo};
            co_await Database().crearRepuesta(respuesta);
            throw std::runtime_error(textoFallo.toStdString());
        }
        case Envio::sinRespuesta: {
            appLog().warning(QStringLiteral("Fallo en la emision de la factura haciendo factura posterior"),
                             textoFallo);
            if (venta.tipoReceptor == QLatin1String("02")) {
                fuera = true;
                break;
            }
            if (!panel) co_return;
            // Named first: GCC 12 mishandles a braced temporary inside a co_await expression.
            const QStringList botones{QStringLiteral("No"), QStringLiteral("Sí")};
            const QString respuesta = co_await Dialog::ask(
                panel, QStringLiteral("Error al autorizar factura"),
                QStringLiteral(
                    "Ocurrió un error, no existe internet.\n\n¿Desea emitirla como CONSUMIDOR FINAL y "
                    "guardarla localmente para procesarla más adelante?"),
                botones);
            if (respuesta == QStringLiteral("Sí")) {
                fuera = true;
                break;
            }
            avisar(panel, ToastKind::error, QStringLiteral("Factura no procesada"),
                   QStringLiteral("La factura no fue emitida. Intente nuevamente o contacte con soporte."));
            break;
        }
    }

    if (fuera) {
        venta.consumidorFinal = QStringLiteral("CONSUMIDOR FINAL");
        venta.tipoReceptor = QStringLiteral("02");
        venta.cliente = std::nullopt;
        venta.numeroFactura = numero;
        QCoro::Task<QByteArray> firmando = generarXMLFirmado(venta, issuing().signer);
        const QByteArray firmado = co_await std::move(firmando);
        const std::optional<QString> cufe = firmado.isEmpty() ? std::nullopt : obtenerDatoXml(firmado);
        if (!cufe || cufe->isEmpty()) {
            // Nothing is stored and no number is consumed; the cart stays for another try.
            avisar(panel, ToastKind::error, QStringLiteral("Error al firmar factura"),
                   QStringLiteral(
                       "No se pudo firmar la factura localmente; no se guardó nada. Intente nuevamente."));
            co_return;
        }
        venta.esSincronizado = false;
        venta.setXmlFirmado(firmado);
        venta.cufe = *cufe;
        venta.estado = VentaModel::kEstadoPendiente;
        venta = co_await Database().agregarVentaConSecuencial(venta);
        guardada = true;
        refrescarTienda();
        try {
            const Invoice invoice = parseInvoiceFromXml(QString::fromUtf8(firmado));
            QCoro::Task<QByteArray> pdfTask = buildPdf(invoice, true, _papelConfigDeTienda(entrada.tienda));
            const QByteArray pdf = co_await std::move(pdfTask);
            co_await entregarPdf(pdf, numero, entrada.impresora);
        } catch (const std::exception& e) {
            falloPosterior = errorText(e);
        }
        avisar(
            panel, ToastKind::warning, QStringLiteral("Factura guardada localmente"),
            QStringLiteral("Factura emitida como CONSUMIDOR FINAL y guardada para procesamiento posterior."));
    }

    if (!falloPosterior.isEmpty()) {
        // The sale stays stored with its number; only its PDF is missing.
        appLog().severe(QStringLiteral("Fallo al generar o imprimir el PDF de la factura ") + numero,
                        falloPosterior);
        avisar(panel, ToastKind::error, QStringLiteral("Error al imprimir factura"),
               QStringLiteral("La venta ") + numero +
                   QStringLiteral(" quedó guardada, pero su PDF no se pudo generar, guardar o imprimir: ") +
                   falloPosterior);
    }

    // The clearing steps.
    if (panel) panel->limpiarFormulario();
    c.clienteSeleccionado.set(std::nullopt);
    c.tipoPagoSeleccionado.set(std::nullopt);
    if (guardada) {
        QString falloStock;
        try {
            co_await c.updateBatch(lineas);
        } catch (const std::exception& e) {
            falloStock = errorText(e);
        }
        if (!falloStock.isEmpty()) {
            appLog().severe(QStringLiteral("Fallo al actualizar el inventario tras la venta ") + numero,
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
