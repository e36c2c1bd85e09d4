#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <memory>

#include "model/api/page_response.h"
#include "model/api/producto_api_models.h"
#include "service/backend/api/admin_api_client.h"

// The back-end's product endpoints. Owns its client; it must outlive its calls.
class ProductoApiService {
  public:
    static constexpr int kPageSize = 100;

    explicit ProductoApiService(std::unique_ptr<AdminApiClient> client) : _client(std::move(client)) {}

    // POST "/admin/productos/registro-producto".
    QCoro::Task<ProductoApiResponse> registrarProducto(RegistroProductoRequest request);
    // GET "/admin/productos/" + the tax number, highest product id first, 100 per page from page 0.
    QCoro::Task<PageResponse<ProductoApiResponse>> listarProductos(QString ruc, int64_t page);
    void close() { _client->close(); }

  private:
    std::unique_ptr<AdminApiClient> _client;
};
