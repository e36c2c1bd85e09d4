#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Before the schema: nlohmann must see the QString conversions before anything instantiates them.
#include "utils/json_text.h"

#include "model/schema.h"

// One line of a salary slip, stored inside the slip.
struct ItemSalary {
    std::optional<int64_t> id;  // the line's number in its list; the form numbers from 1
    std::optional<QString> description;
    std::optional<QString> amount;  // as typed, kept as text

    static const EmbeddedSchema<ItemSalary>& schema();
    // "id", "description", "amount".
    ordered_json toJson() const;
    static ItemSalary fromJson(const ordered_json& json);
    bool operator==(const ItemSalary&) const = default;
};

// What one employee is paid for a period. Written once, never edited or removed.
struct SalaryModel {
    int64_t id = kAutoIncrement;  // the salary form gives the current time in microseconds
    int64_t userId = 0;           // id of the employee's UsuarioModel; a plain number, not a link
    QString status;               // "Draf" or "Paid"
    QString periode;              // the pay period as the user writes it
    std::vector<ItemSalary> items;
    // None and an empty list are kept apart.
    std::optional<std::vector<ItemSalary>> deductions;
    std::optional<int64_t> total;
    std::optional<QString> note;
    std::optional<QString> management;
    std::optional<QDateTime> createdAt;
    bool isSynced = true;  // replaced on insertion by the online flag

    static const CollectionSchema<SalaryModel>& schema();
    // "id", "userId", "status", "periode", "items", "deductions", "total", "note", "management",
    // "createdAt"; each line in its own form, "deductions" null when none.
    ordered_json toJson() const;
    static SalaryModel fromJson(const ordered_json& json);
    bool operator==(const SalaryModel&) const = default;
};
