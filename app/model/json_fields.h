#pragma once

// Reading and writing the fields of a record's JSON form: none is null both ways, and a key that
// is absent reads as none. A required field that is absent, or a field of another kind, fails
// (nlohmann's error, or std::invalid_argument for a number that is not whole or a bad date).

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "utils/json_text.h"

namespace json_fields {

using ordered_json = nlohmann::ordered_json;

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

}  // namespace json_fields
