#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

// How the back-end's answers are read: a key that is missing or null gives none; a value of another
// JSON kind than expected fails with nlohmann's type_error, which rejects the whole answer. Keys a
// record does not keep are checked all the same (check* below).
namespace api_json {

using ordered_json = nlohmann::ordered_json;

// Fails with a type_error unless `value` is a JSON object.
void requireObject(const ordered_json& value, const char* what);

std::optional<QString> text(const ordered_json& object, const char* key);
std::optional<bool> boolean(const ordered_json& object, const char* key);
// A JSON integer; a real number such as 2.0 fails.
std::optional<int64_t> integer(const ordered_json& object, const char* key);
// A JSON integer or real, as a double.
std::optional<double> number(const ordered_json& object, const char* key);
// A text read as an ISO-8601 date or date-time (local time without a zone); text that does not
// parse gives none, a value that is not text fails.
std::optional<QDateTime> dateTime(const ordered_json& object, const char* key);

// A nested object read by its record's reader; a value that is not an object fails.
template <class T>
std::optional<T> object(const ordered_json& object, const char* key, T (*reader)(const ordered_json&)) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    requireObject(*found, key);
    return reader(*found);
}

inline void checkText(const ordered_json& o, const char* key) {
    (void)text(o, key);
}
inline void checkBoolean(const ordered_json& o, const char* key) {
    (void)boolean(o, key);
}
inline void checkInteger(const ordered_json& o, const char* key) {
    (void)integer(o, key);
}

}  // namespace api_json
