#pragma once

#include <cstdint>
#include <vector>

#include "model/producto_model.h"

// What the report's out-of-stock card shows: how many products are out of stock and the first of
// them by id. The whole list is read when it is opened.
struct AgotadosDelTablero {
    int64_t total = 0;
    std::vector<ProductoModel> primeros;

    bool operator==(const AgotadosDelTablero&) const = default;
};
