#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Before schema.h: the JSON conversions of QString must be declared before any use of them.
#include "model/schema.h"
#include "utils/json_text.h"

// The main code of a product deleted on this machine. The back-end keeps listing the products it
// registered, and offers no deletion: a refresh from it passes over these codes, so a deleted
// product stays deleted.
struct ProductoBorradoModel {
    std::optional<int64_t> id;
    QString codigoPrincipal;  // unique
    QDateTime borradoEn;

    bool operator==(const ProductoBorradoModel&) const = default;

    static const CollectionSchema<ProductoBorradoModel>& schema();
};
