#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Before schema.h: the JSON conversions of QString must be declared before any use of them.
#include "utils/json_text.h"

#include "model/schema.h"

// An error answer of the authorisation service to a sale's invoice request, kept for the API log.
// Constructed empty and filled field by field; `fecha` must be set before it is stored.
struct RespuestaModel {
    int64_t id = kAutoIncrement;
    std::optional<int64_t> idVenta;  // the VentaModel concerned
    QDateTime fecha;                 // when the answer was received
    std::optional<QString> statusCode;
    std::optional<QString> message;
    std::optional<QStringList> errors;

    bool operator==(const RespuestaModel&) const = default;

    static const CollectionSchema<RespuestaModel>& schema();
};
