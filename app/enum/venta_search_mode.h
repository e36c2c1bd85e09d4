#pragma once

#include <QString>
#include <vector>

#include "enum/enum_values.h"

// The key of the document searches of the cancellations page and of the credit note's invoice
// choice: the document number, or the customer's name.
enum class VentaSearchMode { numeroFactura, clienteNombre };

// "VentaSearchMode.numeroFactura", "VentaSearchMode.clienteNombre".
QString toString(VentaSearchMode mode);

template <>
const std::vector<VentaSearchMode>& values<VentaSearchMode>();
