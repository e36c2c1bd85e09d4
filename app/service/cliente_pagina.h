#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <optional>

#include "model/api/paged_result.h"
#include "model/cliente_model.h"

// read: one page of Database::obtenerClientesPorCampo(text), the requested page clamped to the pages
// there are, with the count of every match. Reads at most one page of records, whatever the list holds.
QCoro::Task<PagedResult<ClienteModel>> obtenerPaginaClientes(std::optional<QString> text, int64_t pagina);
