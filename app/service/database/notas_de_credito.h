#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "model/venta_model.h"

class DbHandle;

// Inside a read on the storage thread: the credit notes that still credit the invoice stored under
// `facturaId` (neither refused nor cancelled), by id, as DatabaseSales::notasDeCredito reads them.
std::vector<VentaModel> notasDeCreditoEn(DbHandle& h, int64_t facturaId, const QString& numero);
