#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Before the schema: nlohmann must see the QString conversions before anything instantiates them.
#include "utils/json_text.h"

#include "model/schema.h"

// One rental of a rentable item.
struct RentModel {
    int64_t id = kAutoIncrement;  // the screens give the current time in microseconds, kept on edits
    QString name;                 // the renter
    int64_t item = 0;             // id of the RentItemModel; a plain number, not a link
    std::optional<QString> note;
    int64_t amount = 0;  // the period's price; the late penalty is added when paid
    std::optional<int64_t> pinalty;
    bool identity = false;  // a photo of the renter's identity document was taken
    bool picture = false;   // a photo of the renter with the item was taken
    bool paid = false;
    int64_t howManyDay = 0;  // 3, 7 or 30
    QDateTime rentDate;      // the day the item is due back
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> createdAt;
    bool isSynced = true;  // replaced on insertion by the online flag

    static const CollectionSchema<RentModel>& schema();
    // "id", "name", "item", "note", "amount", "pinalty", "identity", "picture", "paid", "howManyDay",
    // "rentDate", "updatedAt", "createdAt".
    ordered_json toJson() const;
    static RentModel fromJson(const ordered_json& json);
    bool operator==(const RentModel&) const = default;
};
