/*
 * Turns the customer calls into requests of the administration client and decodes its JSON answers
 * into models. Nothing is caught here, so a failure of the client or of the decoding reaches the
 * awaiting caller.
 */
#include "service/backend/api/cliente_api_service.h"

QCoro::Task<AsignacionEmpresaClienteResponse> ClienteApiService::registrarCliente(
    RegistroClienteRequest request) {
    const nlohmann::ordered_json answer =
        co_await _client->post("/admin/clientes/registro-cliente", request.toJson());
    co_return AsignacionEmpresaClienteResponse::fromJson(answer);
}

QCoro::Task<PageResponse<AsignacionEmpresaClienteResponse>> ClienteApiService::listarClientes(QString ruc,
                                                                                              int64_t page) {
    HttpQuery query{{QStringLiteral("page"), QString::number(page)},
                    {QStringLiteral("size"), QString::number(kPageSize)},
                    {QStringLiteral("sort"), QStringLiteral("fechaRegistro,desc")},
                    {QStringLiteral("todos"), QStringLiteral("true")}};
    // The tax number becomes part of the path, so it is encoded before it is joined; page, size
    // and order travel in the query.
    const nlohmann::ordered_json answer =
        co_await _client->get("/admin/clientes/" + encodeUriComponent(ruc), std::move(query));
    co_return PageResponse<AsignacionEmpresaClienteResponse>::fromJson(
        answer, &AsignacionEmpresaClienteResponse::fromJson);
}
