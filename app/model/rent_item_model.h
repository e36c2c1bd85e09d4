#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Before the schema: nlohmann must see the QString conversions before anything instantiates them.
#include "utils/json_text.h"

#include "model/schema.h"

// An item the business rents out, with its price for each of the three rental periods.
struct RentItemModel {
    int64_t id = kAutoIncrement;  // the screens give the current time in microseconds, kept on edits
    QString name;
    QString code;  // may be read from a barcode
    std::optional<QString> note;
    int64_t jumlahBarang = 0;  // number of units; rentals do not count against it
    int64_t rentThreeDay = 0;
    int64_t rentOneWeek = 0;
    int64_t rentOneMonth = 0;
    std::optional<QDateTime> createdAt;  // kept on edits
    bool isSynced = true;                // replaced on insertion by the online flag

    static const CollectionSchema<RentItemModel>& schema();
    // "id", "name", "code", "note", "jumlahBarang", "rentThreeDay", "rentOneWeek", "rentOneMonth",
    // "createdAt".
    ordered_json toJson() const;
    static RentItemModel fromJson(const ordered_json& json);
    bool operator==(const RentItemModel&) const = default;
};
