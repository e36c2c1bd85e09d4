/*
 * Finds values by key in a JSON object and hands them back strictly or leniently. The strict
 * readers reach their value through present, where a missing key and a null both count as none,
 * and call wrongKind for a value of another kind. textIfText and textFormOf do not call it. Every
 * lookup ends in member, so a parent that is not an object behaves as one without keys.
 */
#include "model/json_fields.h"

#include <string>

#include "utils/json_text.h"

namespace json_fields {

namespace {

const ordered_json* present(const ordered_json& object, const char* key) {
    const ordered_json* found = member(object, key);
    return found && !found->is_null() ? found : nullptr;
}

// Reading {"estado": 5} with text() gives: "estado" debe ser un texto, pero es number. 302 is
// nlohmann's own id for a type mismatch.
[[noreturn]] void wrongKind(const char* key, const char* expected, const ordered_json& value) {
    throw ordered_json::type_error::create(
        302, std::string("\"") + key + "\" debe ser " + expected + ", pero es " + value.type_name(), nullptr);
}

}  // namespace

// The pointer leads into the caller's object, so it holds only while that object lives and its
// keys stay unchanged. A null is returned as a value here; present filters it out.
const ordered_json* member(const ordered_json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<QString> textIfText(const ordered_json& object, const char* key) {
    const ordered_json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

QString textFormOf(const ordered_json& object, const char* key) {
    const ordered_json* value = present(object, key);
    return value ? textFormQ(*value) : QString();
}

void requireObject(const ordered_json& value, const char* what) {
    if (!value.is_object()) wrongKind(what, "un objeto", value);
}

std::optional<QString> text(const ordered_json& object, const char* key) {
    const ordered_json* value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) wrongKind(key, "un texto", *value);
    return QString::fromStdString(value->get<std::string>());
}

std::optional<bool> boolean(const ordered_json& object, const char* key) {
    const ordered_json* value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) wrongKind(key, "un booleano", *value);
    return value->get<bool>();
}

std::optional<int64_t> integer(const ordered_json& object, const char* key) {
    const ordered_json* value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->is_number_integer()) wrongKind(key, "un número entero", *value);
    return value->get<int64_t>();
}

std::optional<double> number(const ordered_json& object, const char* key) {
    const ordered_json* value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->is_number()) wrongKind(key, "un número", *value);
    return value->get<double>();
}

std::optional<QDateTime> dateTime(const ordered_json& object, const char* key) {
    const std::optional<QString> raw = text(object, key);
    if (!raw) return std::nullopt;
    std::optional<QDateTime> parsed = parseIsoDateTime(*raw);
    // The instant stays the same and only the zone changes: 15:00 UTC becomes 10:00 on a machine
    // at UTC-5.
    if (parsed) *parsed = parsed->toLocalTime();
    return parsed;
}

}  // namespace json_fields
