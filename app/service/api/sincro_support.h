#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>

#include "service/api/admin_api_client.h"

// What the customer and product synchronisers share.
namespace sincro {

// The company key of every call: the store's tax number, or "" without a store.
QCoro::Task<QString> claveEmpresa();
// A new administration client on a new HTTP client, with the process's one login.
std::unique_ptr<AdminApiClient> nuevoCliente();

}  // namespace sincro
