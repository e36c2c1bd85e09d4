#pragma once

// The records not yet sent to the back-end (esSincronizado false, not none), a page at a time: the
// next `cuantos` by id after the record `despuesDe` (0 from the first). Going online walks a backlog
// of any length this way, holding one page at a time.

#include <qcoro/qcorotask.h>
#include <cstdint>
#include <vector>

#include "model/cliente_model.h"
#include "model/producto_model.h"
#include "model/venta_model.h"

namespace unsent_records {

QCoro::Task<std::vector<VentaModel>> ventas(int64_t despuesDe, int cuantos);
QCoro::Task<std::vector<ClienteModel>> clientes(int64_t despuesDe, int cuantos);
QCoro::Task<std::vector<ProductoModel>> productos(int64_t despuesDe, int cuantos);

}  // namespace unsent_records
