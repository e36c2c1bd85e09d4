/*
 * Moves products between the local database and the back-end in both directions. One path
 * registers a single local product, records in the database whether the server holds it and
 * returns a text for the user; the other reads the company's products page by page and adds those
 * the database accepts. Both take the company key from the stored shop and use a client made for
 * that one call.
 */
#include "service/api/producto_sincro.h"

#include "service/api/backend_exception.h"
#include "service/api/producto_api_service.h"
#include "service/api/sincro_support.h"
#include "service/database.h"
#include "utils/logger.h"

namespace {

enum class Desenlace { sincronizado, yaExistia, rechazado, fallo };

}  // namespace

QCoro::Task<QString> ProductoSincro::procesarProducto(ProductoModel producto) {
    // Closed when this call ends, whatever the outcome.
    ProductoApiService service(sincro::nuevoCliente());
    // Stays at this value when the failure is not an answer of the API, for example a transport
    // error: the second handler sets only the texts.
    Desenlace desenlace = Desenlace::fallo;
    QString texto;
    QString error;
    try {
        const QString ruc = co_await sincro::claveEmpresa();
        RegistroProductoRequest registro = RegistroProductoRequest::fromProductoModel(producto, ruc);
        co_await service.registrarProducto(std::move(registro));
        desenlace = Desenlace::sincronizado;
    } catch (const AdminApiException& e) {
        // A 409 means the server already holds the product, so it counts as synchronised below; a
        // 400 counts as rejected.
        desenlace = e.statusCode() == 409 ? Desenlace::yaExistia : Desenlace::rechazado;
        texto = e.message();
        error = errorText(e);
    } catch (const std::exception& e) {
        texto = error = errorText(e);
    }

    // Written for every outcome, so a failed attempt also stores false. The update comes after the
    // handlers because C++ allows no co_await inside a catch block.
    producto.esSincronizado = desenlace == Desenlace::sincronizado || desenlace == Desenlace::yaExistia;
    co_await Database().actualizarProducto(producto, SyncFlag::asGiven);
    service.close();

    const QString& clave = producto.codigoPrincipal;
    switch (desenlace) {
        case Desenlace::sincronizado:
            appLog().info(QStringLiteral("Producto %1 sincronizado correctamente").arg(clave));
            co_return QStringLiteral("sincronizado");
        case Desenlace::yaExistia:
            appLog().info(QStringLiteral("Producto %1 ya existía en el servidor (409)").arg(clave));
            co_return QStringLiteral("ya existía (409)");
        case Desenlace::rechazado:
            appLog().warning(QStringLiteral("Fallo al sincronizar producto %1").arg(clave), error);
            co_return texto;
        case Desenlace::fallo:
            appLog().warning(QStringLiteral("Fallo al sincronizar producto %1 (¿sin conexión?)").arg(clave),
                             error);
            co_return texto;
    }
    // Every enumerator returns above; this keeps the coroutine from running off its end without a
    // value.
    co_return texto;
}

QCoro::Task<RefrescoResultado> ProductoSincro::refrescarDesdeApi() {
    ProductoApiService service(sincro::nuevoCliente());
    RefrescoResultado resultado;
    const QString ruc = co_await sincro::claveEmpresa();
    // Without a company key there is nothing to ask for, so the result goes back untouched.
    if (ruc.trimmed().isEmpty()) co_return resultado;

    for (int64_t pagina = 0;; ++pagina) {
        const PageResponse<ProductoApiResponse> page = co_await service.listarProductos(ruc, pagina);
        for (const ProductoApiResponse& elemento : page.content) {
            if (!elemento.codigoPrincipal || elemento.codigoPrincipal->trimmed().isEmpty()) {
                ++resultado.omitidos;
                continue;
            }
            // The unique main code refuses a product held already: that is how it is recognised.
            ProductoModel producto = ProductoApiResponseMapper::toProductoModel(elemento);
            std::optional<QString> rechazo;
            // The catch is per product, so one refusal does not stop the rest of the page. Any
            // database error counts as omitted, not just a duplicate.
            try {
                co_await Database().agregarProducto(std::move(producto));
                ++resultado.guardados;
            } catch (const std::exception& e) {
                rechazo = errorText(e);
            }
            if (rechazo) {
                // The code comes from the received element because the model was moved into the
                // database call.
                appLog().fine(QStringLiteral("Producto %1 omitido al refrescar: %2")
                                  .arg(*elemento.codigoPrincipal, *rechazo));
                ++resultado.omitidos;
            }
        }
        // Counts every element received: a page of 20 with 1 blank code and 4 refusals adds 20
        // here, 15 to guardados and 5 to omitidos.
        resultado.total += int64_t(page.content.size());
        // The check for an empty page also ends the loop when the server never marks a page as the
        // last.
        if (page.last || page.content.empty()) break;
    }
    service.close();
    co_return resultado;
}
