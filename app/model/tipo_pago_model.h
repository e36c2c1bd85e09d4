#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Before schema.h: the JSON conversions of QString must be declared before any use of them.
#include "model/schema.h"
#include "utils/json_text.h"

// One way of paying at the sales counter. The caller sets the three fields after construction;
// a text never set is a null QString, which addTipoPago refuses.
struct TipoPagoModel {
    std::optional<int64_t> id;
    QString nombre;
    QString codigo;  // the payment code carried by the sale and its invoice
    bool activo = false;

    bool operator==(const TipoPagoModel&) const = default;

    static const CollectionSchema<TipoPagoModel>& schema();

    ordered_json toJson() const;
};
