#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Before the schema: nlohmann must see the QString conversions before anything instantiates them.
#include "utils/json_text.h"

#include "model/schema.h"

// Money that the business spent. Stored once and never changed; nothing sends it to the back-end.
struct GastoModel {
    int64_t id = kAutoIncrement;  // the expense form gives the current time in microseconds
    QString titulo;
    std::optional<QString> nota;
    int64_t cantidad = 0;              // a whole amount
    std::optional<QDateTime> hechoEn;  // the key of the date window; none lies in no window
    bool esSincronizado = true;        // replaced on insertion by the online flag

    static const CollectionSchema<GastoModel>& schema();
    // "id", "titulo", "nota", "cantidad", "hechoEn"; the synchronisation flag is not part of it.
    ordered_json toJson() const;
    static GastoModel fromJson(const ordered_json& json);
    bool operator==(const GastoModel&) const = default;
};
