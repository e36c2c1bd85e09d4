#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Before schema.h: the JSON conversions of QString must be declared before any use of them.
#include "model/schema.h"
#include "utils/json_text.h"

// What the settling of an interrupted send did to a document (stored it, consumed its number, left
// a cancellation to confirm), kept until a user marks it seen: the cart of a sale the kill cut off
// lived in memory, so the cashier must learn that its invoice was authorised before ringing it again.
struct AvisoFiscalModel {
    std::optional<int64_t> id;
    QString tipo;    // the attempt's kind (IntentoModel::kFactura, ...)
    QString numero;  // the document number
    QString texto;   // what happened and what to do
    std::optional<int64_t> intentoId;
    QDateTime creadoEn;
    std::optional<QDateTime> vistoEn;  // none while nobody marked it seen
    std::optional<QString> vistoPor;

    bool operator==(const AvisoFiscalModel&) const = default;

    static const CollectionSchema<AvisoFiscalModel>& schema();
};
