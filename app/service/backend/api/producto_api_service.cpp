/*
 * Turns the product calls into requests of the administration client and decodes the answers into
 * models. It catches nothing, so failures reach the awaiting caller.
 */
#include "service/backend/api/producto_api_service.h"

QCoro::Task<ProductoApiResponse> ProductoApiService::registrarProducto(RegistroProductoRequest request) {
    const nlohmann::ordered_json answer =
        co_await _client->post("/admin/productos/registro-producto", request.toJson());
    co_return ProductoApiResponse::fromJson(answer);
}

QCoro::Task<PageResponse<ProductoApiResponse>> ProductoApiService::listarProductos(QString ruc,
                                                                                   int64_t page) {
    // One page per call: page 2 asks for page=2 and size=100, the third hundred, since pages count
    // from 0. The caller walks the pages.
    HttpQuery query{{QStringLiteral("page"), QString::number(page)},
                    {QStringLiteral("size"), QString::number(kPageSize)},
                    {QStringLiteral("sort"), QStringLiteral("idProducto,desc")},
                    {QStringLiteral("todos"), QStringLiteral("true")}};
    const nlohmann::ordered_json answer =
        co_await _client->get("/admin/productos/" + encodeUriComponent(ruc), std::move(query));
    co_return PageResponse<ProductoApiResponse>::fromJson(answer, &ProductoApiResponse::fromJson);
}
