/*
 * Sends one local product to the back-end and records the outcome, or brings the back-end's
 * products into the local database. Both directions first obtain the company's tax number and use
 * a service made for that call. Sending turns a failure into an outcome to store and report;
 * refreshing lets a failed page request reach the caller and counts refused inserts as omitted.
 */
#include "service/backend/api/producto_sincro.h"

#include "service/backend/api/producto_api_service.h"
#include "service/backend/api/sincro_support.h"
#include "service/database/database.h"
#include "utils/logger.h"

QCoro::Task<QString> ProductoSincro::procesarProducto(ProductoModel producto) {
    // Closed when this call ends, whatever the outcome.
    ProductoApiService service(sincro::nuevoCliente());
    sincro::Envio envio;
    try {
        const QString ruc = co_await sincro::claveEmpresa();
        RegistroProductoRequest registro = RegistroProductoRequest::fromProductoModel(producto, ruc);
        co_await service.registrarProducto(std::move(registro));
    } catch (...) {
        // Whatever was thrown, also while obtaining the tax number, becomes the outcome, so the
        // flag below is written after a failure too.
        envio = sincro::Envio::deFallo(std::current_exception());
    }

    // Set before the write, which stores the flag as given. An exception from that write reaches
    // the caller in place of the outcome text.
    producto.esSincronizado = envio.sincronizado();
    co_await Database().actualizarProducto(producto, SyncFlag::asGiven);
    service.close();

    co_return envio.informar("Producto " + producto.codigoPrincipal, "producto " + producto.codigoPrincipal);
}

QCoro::Task<RefrescoResultado> ProductoSincro::refrescarDesdeApi() {
    ProductoApiService service(sincro::nuevoCliente());
    RefrescoResultado resultado;
    const QString ruc = co_await sincro::claveEmpresa();
    if (ruc.trimmed().isEmpty()) co_return resultado;
    // The back-end keeps listing what it registered: a product deleted here is not brought back.
    const QSet<QString> borrados = co_await Database().obtenerCodigosBorrados();

    for (int64_t pagina = 0;; ++pagina) {
        // A failure here ends the refresh by exception; products inserted from earlier pages are
        // not taken back.
        const PageResponse<ProductoApiResponse> page = co_await service.listarProductos(ruc, pagina);
        for (const ProductoApiResponse& elemento : page.content) {
            if (!elemento.codigoPrincipal || elemento.codigoPrincipal->trimmed().isEmpty()) {
                ++resultado.omitidos;
                continue;
            }
            if (borrados.contains(*elemento.codigoPrincipal)) {
                appLog().fine(QStringLiteral("Producto %1 omitido al refrescar: borrado en este equipo")
                                  .arg(*elemento.codigoPrincipal));
                ++resultado.omitidos;
                continue;
            }
            // The unique main code refuses a product held already: that is how it is recognised.
            ProductoModel producto = ProductoApiResponseMapper::toProductoModel(elemento);
            std::optional<QString> rechazo;
            try {
                // A standard exception from the insert, whatever its reason, counts the product as
                // omitted and the loop goes on.
                co_await Database().agregarProducto(std::move(producto));
                ++resultado.guardados;
            } catch (const std::exception& e) {
                rechazo = errorText(e);
            }
            if (rechazo) {
                appLog().fine(QStringLiteral("Producto %1 omitido al refrescar: %2")
                                  .arg(*elemento.codigoPrincipal, *rechazo));
                ++resultado.omitidos;
            }
        }
        // Each element has raised either "guardados" or "omitidos" by one, so after a page the
        // total grows by their sum: 100 listed, 30 saved, 70 omitted.
        resultado.total += int64_t(page.content.size());
        // The empty page is a second way out, so the loop also ends if no page is marked as last.
        if (page.last || page.content.empty()) break;
    }
    service.close();
    co_return resultado;
}
