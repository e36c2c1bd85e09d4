#pragma once

// Reading and writing JSON fields, for the records' own JSON form and for the back-end's answers.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "utils/json_text.h"

namespace json_fields {

using ordered_json = nlohmann::ordered_json;

// The records' own form: none is null both ways, and a key that is absent reads as none. A required
// field that is absent, or a field of another kind, fails (nlohmann's error, or
// std::invalid_argument for a number that is not whole or a bad date).

template <class T>
ordered_json orNull(const std::optional<T>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

// A whole number must be a JSON integer: nlohmann would cut 1.5 down to 1.
template <class T>
T read(const ordered_json& value, const char* key) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (!value.is_number_integer())
            throw std::invalid_argument(std::string("\"") + key + "\" no es un número entero");
    }
    return value.template get<T>();
}

template <class T>
T requiredField(const ordered_json& j, const char* key) {
    return read<T>(j.at(key), key);
}

template <class T>
std::optional<T> optionalField(const ordered_json& j, const char* key) {
    const auto found = j.find(key);
    if (found == j.end() || found->is_null()) return std::nullopt;
    return read<T>(*found, key);
}

inline std::optional<QDateTime> optionalDateTimeField(const ordered_json& j, const char* key) {
    const auto found = j.find(key);
    if (found == j.end()) return std::nullopt;
    return dateTimeFromJson(*found);
}

inline QDateTime requiredDateTimeField(const ordered_json& j, const char* key) {
    const std::optional<QDateTime> found = dateTimeFromJson(j.at(key));
    if (!found) throw std::invalid_argument(std::string("\"") + key + "\" no es una fecha ISO-8601 válida");
    return *found;
}

// The back-end's answers: a key that is missing or null gives none; a value of another JSON kind
// than expected fails with nlohmann's type_error, which rejects the whole answer. Keys a record
// does not keep are checked all the same (check* below).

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

// Answers whose fields may hold any kind, read without failing.

// The value under `key`, null included; none when `object` has no such key or is not an object.
const ordered_json* member(const ordered_json& object, const char* key);
// The value under `key` when it is a JSON text; none when it is missing or of another kind.
std::optional<QString> textIfText(const ordered_json& object, const char* key);
// The text form of the value under `key` (textFormQ); empty when it is missing or null.
QString textFormOf(const ordered_json& object, const char* key);

// The value a reader above gave for a key that must be there: none fails with nlohmann's
// out_of_range.
template <class T>
T required(std::optional<T> value, const char* key) {
    if (!value) throw ordered_json::out_of_range::create(403, std::string("falta \"") + key + "\"", nullptr);
    return std::move(*value);
}

}  // namespace json_fields
