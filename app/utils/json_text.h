#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// The text form of a JSON value: a text as it is, an integer in decimal, a double in its
// shortest round-trip form with ".0" for whole values (1.0 -> "1.0", 1e21 -> "1e+21",
// 1e-7 -> "1e-7"), null as "null", a boolean as "true"/"false", lists and maps as compact JSON
// whose numbers follow the same rule (a non-finite double inside one becomes null).
std::string textForm(const nlohmann::ordered_json& value);
QString textFormQ(const nlohmann::ordered_json& value);

// A date-time as records write it: local time "2024-03-05T14:07:09.123" (always three fraction
// digits, no zone), a UTC time with a trailing "Z"; a fixed offset or named zone is written as
// UTC. An invalid date-time gives the empty text.
QString isoDateTime(const QDateTime& dateTime);

// Reads an ISO-8601 date ("2024-03-05", local midnight) or date-time with "T" or a blank, with
// or without seconds, a fraction of a second ("." or ",", digits past milliseconds are dropped)
// and a zone ("Z" or an offset such as "+05:00", "-0500", "+05"). Without a zone the time is
// local; with one the result is in UTC. Anything else, or an impossible date or time, gives none.
std::optional<QDateTime> parseIsoDateTime(const QString& text);

// Record JSON forms: a none date-time is null, otherwise its ISO text.
nlohmann::ordered_json isoDateTimeJson(const std::optional<QDateTime>& dateTime);
// Null gives none, a text is parsed (text that does not parse gives none); any other kind of
// value fails with nlohmann's type error.
std::optional<QDateTime> dateTimeFromJson(const nlohmann::ordered_json& value);

// QString and std::optional<QString> convert to and from JSON strings (none <-> null), so record
// forms can write `{"nombre", _nombre}` and read `j.at("nota").get<std::optional<QString>>()`.
// Reading a value of another kind fails with nlohmann's type error.
namespace nlohmann {

template <>
struct adl_serializer<QString> {
    template <class Json>
    static void to_json(Json& j, const QString& text) {
        j = text.toStdString();
    }
    template <class Json>
    static void from_json(const Json& j, QString& text) {
        text = QString::fromStdString(j.template get_ref<const std::string&>());
    }
};

template <>
struct adl_serializer<std::optional<QString>> {
    template <class Json>
    static void to_json(Json& j, const std::optional<QString>& text) {
        if (text)
            j = text->toStdString();
        else
            j = nullptr;
    }
    template <class Json>
    static void from_json(const Json& j, std::optional<QString>& text) {
        if (j.is_null())
            text.reset();
        else
            text = QString::fromStdString(j.template get_ref<const std::string&>());
    }
};

}  // namespace nlohmann
