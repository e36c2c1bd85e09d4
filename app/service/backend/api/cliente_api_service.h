#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <memory>

#include "model/api/cliente_api_models.h"
#include "model/api/page_response.h"
#include "service/backend/api/admin_api_client.h"

// The back-end's customer endpoints. Owns its client; it must outlive its calls.
class ClienteApiService {
  public:
    static constexpr int kPageSize = 100;

    explicit ClienteApiService(std::unique_ptr<AdminApiClient> client) : _client(std::move(client)) {}

    // POST "/admin/clientes/registro-cliente".
    QCoro::Task<AsignacionEmpresaClienteResponse> registrarCliente(RegistroClienteRequest request);
    // GET "/admin/clientes/" + the tax number, newest registration first, 100 per page from page 0.
    QCoro::Task<PageResponse<AsignacionEmpresaClienteResponse>> listarClientes(QString ruc, int64_t page);
    void close() { _client->close(); }

  private:
    std::unique_ptr<AdminApiClient> _client;
};
