/*
 * Passes the reads behind a sale or a credit note on to Database, joining two of them where one
 * answer needs both. Nothing is kept between calls and no exception is caught.
 */
#include "controller/selling/selling_reads.h"

#include "invoice/nota_credito_limites.h"
#include "service/database/database.h"

QCoro::Task<std::vector<ProductoModel>> productosQueCoinciden(QString texto, int64_t limite) {
    co_return co_await Database().obtenerProductosPorCampo(texto, limite);
}

QCoro::Task<std::optional<ProductoModel>> productoDelCodigo(QString codigo) {
    co_return co_await Database().buscarPorBarcode(codigo);
}

QCoro::Task<bool> configuracionParaVender() {
    const std::optional<TiendaModel> tienda = co_await Database().obtenerTienda();
    // Without a valid store the answer is already no, and the certificate is not read.
    if (!tienda || !tienda->isValid()) co_return false;
    const std::optional<FirmaModel> firma = co_await Database().obtenerFirma();
    co_return firma && firma->isValid();
}

QCoro::Task<std::vector<TipoPagoModel>> tiposDePago() {
    co_return co_await Database().getTiposPago();
}

QCoro::Task<std::optional<QString>> impresoraGuardada() {
    co_return co_await Database().obtenerImpresora();
}

QCoro::Task<std::optional<FacturaPorAcreditar>> facturaPorAcreditar(int64_t id) {
    std::optional<VentaModel> guardada = co_await Database().obtenerVentaPorId(id);
    if (!guardada) co_return std::nullopt;
    // What earlier notes already credited is not offered again.
    QCoro::Task<std::vector<ProductItemModel>> restantes = lineasPorAcreditar(*guardada);
    std::vector<ProductItemModel> lineas = co_await std::move(restantes);
    // The invoice is moved out only here, after the await, because the remaining lines are worked
    // out from it.
    co_return FacturaPorAcreditar{std::move(*guardada), std::move(lineas)};
}
