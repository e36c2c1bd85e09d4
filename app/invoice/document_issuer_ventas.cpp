// The documents the screens ask for: the sales counter's cart and the credit-note editor's lines,
// assembled, checked and issued on the one road.

#include <qcoro/qcorotask.h>
#include <QDateTime>

#include "invoice/document_issuer.h"
#include "invoice/totales.h"
#include "service/database/database.h"
#include "service/database/usuario_activo.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/avisos_fiscales.h"
#include "service/fiscal/estado_documento.h"
#include "utils/logger.h"

using Resultado = DocumentIssuer::Resultado;
using ResultadoEmision = DocumentIssuer::ResultadoEmision;

namespace {

// The cart rung again after a restart although the start's settling stored it (its authorisation had
// come back before the kill): nothing is sent, the stored invoice is the sale. Known by the notice the
// settling wrote while nobody has seen it, wherever its invoice is now (after a restore or a
// clearing too). The press marks it seen by the seller: the next press of the same cart is a new sale.
QCoro::Task<std::optional<AvisosFiscales::FacturaGuardada>> asentadaAlIniciar(VentaModel venta,
                                                                              QString vendedor) {
    QCoro::Task<std::vector<AvisosFiscales::FacturaGuardada>> leyendo =
        AvisosFiscales::facturasGuardadasSinVer();
    for (AvisosFiscales::FacturaGuardada& g : co_await std::move(leyendo)) {
        if (!AttemptJournal::mismaVenta(g.comoSeGuardo, venta)) continue;
        QCoro::Task<bool> marcando = AvisosFiscales::marcarVisto(*g.aviso.id, vendedor);
        co_await std::move(marcando);
        co_return std::move(g);
    }
    co_return std::nullopt;
}

ResultadoEmision rehusada(Resultado resultado) {
    ResultadoEmision r;
    r.resultado = resultado;
    return r;
}

// Whether the counter starts a new sale after this outcome. A number the service may hold keeps the
// cart (sending it again would issue it twice) unless the user declined the offline road or it could
// not be signed; a refusal for the number, no answer, a failed signature or a failure keep it for
// another try.
bool vaciaElCarro(const ResultadoEmision& r) {
    if (r.numeroConsumido && r.resultado != Resultado::fueraDeLineaRehusada &&
        r.resultado != Resultado::firmaFallida)
        return false;
    switch (r.resultado) {
        case Resultado::numeroUsado:
        case Resultado::sinRespuesta:
        case Resultado::porConfirmar:  // kept for the retry, which sends the very same request again
        case Resultado::firmaFallida:
        case Resultado::error:
        case Resultado::enCurso:
        case Resultado::sinLineas:
        case Resultado::nombreRequerido:
        case Resultado::sinUsuario:
        case Resultado::sinTipoPago:
            return false;
        case Resultado::autorizadaIlegible:
            return r.almacenado();
        case Resultado::porVerificar:  // stored: sending the cart again would issue the sale twice
        case Resultado::yaEmitida:
        case Resultado::autorizada:
        case Resultado::fueraDeLinea:
        case Resultado::rechazada:
        case Resultado::errorConexion:
        case Resultado::respuestaInvalida:
        case Resultado::errorEstado:
        case Resultado::fueraDeLineaRehusada:
            return true;
    }
    return false;
}

QCoro::Task<ResultadoEmision> venderLineas(DocumentIssuer::Venta entrada) {
    const std::vector<ProductoModel>& lineas = entrada.lineas;
    if (lineas.empty()) co_return rehusada(Resultado::sinLineas);
    for (const ProductoModel& linea : lineas)
        if (linea.descripcion.trimmed().isEmpty()) co_return rehusada(Resultado::nombreRequerido);

    // Checked now, not only when the counter was drawn.
    const std::optional<UsuarioModel> vendedor = co_await usuarioActivo(entrada.vendedor);
    if (!vendedor) co_return rehusada(Resultado::sinUsuario);
    if (!entrada.tipoPago) co_return rehusada(Resultado::sinTipoPago);

    DocumentIssuer::Documento documento;
    VentaModel& venta = documento.venta;
    const std::optional<ClienteModel>& cliente = entrada.cliente;
    const TotalesDocumento totales = totalesCarro(lineas);
    venta.cliente = cliente ? cliente->id : std::nullopt;
    venta.consumidorFinal = entrada.consumidorFinal;
    venta.cufe = QStringLiteral("NA");
    venta.esSincronizado = true;
    venta.estado = almacenado(EstadoDocumento::pendiente);
    venta.descuento = 0;
    venta.precioTotal = totales.total();
    venta.fechaCreacion = QDateTime::currentDateTime();
    venta.informacion = entrada.informacion;
    for (const ProductoModel& linea : lineas)
        venta.items.push_back(DocumentIssuer::lineaVendida(linea, DocumentIssuer::OrigenLinea::carro));
    venta.productoTotal = totales.unidades;
    venta.tipoPago = *entrada.tipoPago;
    venta.tipoReceptor = cliente ? cliente->tipoReceptor : QStringLiteral("02");
    venta.usuario = vendedor->id;
    documento.tipoDocumento = QStringLiteral("01");
    documento.fueraDeLinea = true;
    documento.confirmarFueraDeLinea = std::move(entrada.confirmarFueraDeLinea);
    documento.papelDeTienda = true;
    documento.impresora = entrada.impresora;
    documento.tiendaCambiada = std::move(entrada.tiendaCambiada);
    documento.bajarStock = true;

    QCoro::Task<std::optional<AvisosFiscales::FacturaGuardada>> buscandoAsentada =
        asentadaAlIniciar(venta, vendedor->nombre.trimmed().isEmpty() ? vendedor->correo.value_or(QString())
                                                                      : vendedor->nombre);
    if (std::optional<AvisosFiscales::FacturaGuardada> asentada = co_await std::move(buscandoAsentada)) {
        ResultadoEmision r = rehusada(Resultado::yaEmitida);
        r.numero = asentada->aviso.numero;
        r.texto = QStringLiteral(
                      "Esta venta ya quedó facturada como la factura %1 al reanudar (se autorizó antes del "
                      "cierre): no se envió otra. Si es una venta nueva, emita de nuevo.")
                      .arg(r.numero);
        if (!asentada->ahora)
            r.texto += u' ' + asentada->aviso.ubicacion.value_or(
                                  QStringLiteral("Ya no está en esta base de datos."));
        r.documento = std::move(asentada->ahora);
        r.carroPagado = true;
        co_return r;
    }
    // The cashier's retry of a cart left uncertain sends the very same request again, never a new
    // number: found by the cart's brief, one keyed read however many entries are uncertain.
    QCoro::Task<std::optional<IntentoModel>> buscando = AttemptJournal::porConfirmarDe(venta);
    const std::optional<IntentoModel> porConfirmar = co_await std::move(buscando);
    const std::function<void()> tiendaCambiada = documento.tiendaCambiada;
    QCoro::Task<ResultadoEmision> emitiendo = porConfirmar ? DocumentIssuer::reenviarIncierto(*porConfirmar)
                                                           : DocumentIssuer::emitir(std::move(documento));
    ResultadoEmision r = co_await std::move(emitiendo);
    // The resend leaves the sequence as it was; what shows the store reads its documents again.
    if (porConfirmar && r.almacenado() && tiendaCambiada) tiendaCambiada();
    r.carroPagado = vaciaElCarro(r);
    co_return r;
}

}  // namespace

ProductItemModel DocumentIssuer::lineaVendida(const ProductoModel& producto, OrigenLinea origen) {
    ProductItemModel linea;
    linea.id = producto.id;
    linea.descripcion = producto.descripcion;
    linea.codigoPrincipal = producto.codigoPrincipal;
    linea.codigoAuxiliar = producto.codigoAuxiliar;
    linea.cantidadProducto = producto.cantidadProducto;
    linea.precioUnitario = producto.precioUnitario;
    linea.medida = producto.medida;
    linea.cantidad = origen == OrigenLinea::carro ? producto.cantidad : 1;
    linea.itbms = producto.itbms.value_or(0.0);
    linea.codigoCPBS = producto.codigoCPBS;
    if (origen == OrigenLinea::carro) {
        linea.descuentoUnitario = producto.descuentoUnitario;
        linea.esSincronizado = producto.esSincronizado;
        linea.estado = producto.estado;
    }
    return linea;
}

QCoro::Task<ResultadoEmision> DocumentIssuer::emitirVenta(Venta venta) {
    ResultadoEmision r;
    QString fallo;
    try {
        QCoro::Task<ResultadoEmision> vendiendo = venderLineas(std::move(venta));
        r = co_await std::move(vendiendo);
    } catch (const std::exception& e) {
        fallo = errorText(e);
    } catch (...) {
        fallo = QStringLiteral("error desconocido");
    }
    if (fallo.isEmpty()) co_return r;
    // The cart, the customer and the payment type stay as they were, so the user can try again.
    appLog().severe(QStringLiteral("Fallo en la emision de la factura"), fallo);
    ResultadoEmision falla = rehusada(Resultado::error);
    falla.texto = fallo;
    co_return falla;
}

VentaModel DocumentIssuer::notaDeCredito(const VentaModel& referenciada,
                                         std::vector<ProductItemModel> lineas) {
    const TotalesDocumento totales = totalesNota(lineas);
    VentaModel nota;
    nota.items = std::move(lineas);
    nota.productoTotal = totales.unidades;
    nota.precioTotal = totales.total();
    nota.descuento = 0;
    nota.usuario = referenciada.usuario;
    nota.cliente = referenciada.cliente;
    nota.informacion = QStringLiteral("Nota de anulación basada en la factura ") +
                       referenciada.numeroFactura.value_or(QString());
    nota.fechaCreacion = QDateTime::currentDateTime();
    nota.esSincronizado = true;
    nota.consumidorFinal = referenciada.consumidorFinal;
    nota.tipoReceptor = referenciada.tipoReceptor.value_or(QStringLiteral("02"));
    nota.tipoPago = referenciada.tipoPago;
    nota.tipoDocumento = VentaModel::kTipoNotaCredito;
    nota.cufe = QStringLiteral("NA");
    nota.estado = almacenado(EstadoDocumento::pendiente);
    return nota;
}

QCoro::Task<ResultadoEmision> DocumentIssuer::emitirNotaCredito(NotaCredito nota) {
    try {
        // Checked now, not only when the editor was drawn.
        const bool activo = (co_await usuarioActivo(std::move(nota.usuario))).has_value();
        if (!activo) co_return rehusada(Resultado::sinUsuario);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo en las notas de credito"), errorText(e));
        ResultadoEmision falla = rehusada(Resultado::error);
        falla.texto = errorText(e);
        co_return falla;
    }
    Documento documento;
    documento.venta = notaDeCredito(nota.referenciada, std::move(nota.lineas));
    documento.tipoDocumento = VentaModel::kTipoNotaCredito;
    documento.referenciada = std::move(nota.referenciada);
    documento.tiendaCambiada = std::move(nota.tiendaCambiada);
    QCoro::Task<ResultadoEmision> emitiendo = emitir(std::move(documento));
    co_return co_await std::move(emitiendo);
}
