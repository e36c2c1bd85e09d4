#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

// A request note. It lives in the hosted database (service/backend/supabase_helper.h), not in the local one.
struct RequestModel {
    int64_t id = 0;                 // the creation time in milliseconds
    std::optional<QString> title;   // none until given from the note's card
    std::optional<QString> note;    // the editor's document as JSON text
    std::optional<QString> status;  // "Draf", "Hold", "Process" or "Finish"
    std::optional<QDateTime> createdAt;

    // "id", "title", "note", "status", "created_at" (ISO-8601 or null).
    nlohmann::ordered_json toJson() const;
    // Fails with nlohmann's error when "id" is not an integer or a text field is of another kind.
    static RequestModel fromJson(const nlohmann::ordered_json& json);
    bool operator==(const RequestModel&) const = default;
};
