#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Before the schema: nlohmann must see the QString conversions before anything instantiates them.
#include "utils/json_text.h"

#include "model/schema.h"

// A user checked in or out at a given time.
struct PresenceModel {
    int64_t id = kAutoIncrement;  // the entry sheet gives the current time in microseconds
    int64_t user = 0;             // id of the UsuarioModel
    QString status;               // the name of an AbsenseEnum value
    std::optional<QString> note;
    QDateTime createdAt;  // the key of the date window
    std::optional<QString> path;
    std::optional<double> long_;  // stored and written as "long", a C++ keyword
    std::optional<double> lat;
    bool isSynced = true;  // replaced on insertion by the online flag

    static const CollectionSchema<PresenceModel>& schema();
    // "id", "user", "status", "note", "path", "long", "lat", "createdAt".
    ordered_json toJson() const;
    static PresenceModel fromJson(const ordered_json& json);
    bool operator==(const PresenceModel&) const = default;
};
