/*
 * Moves each field value between four forms: its C++ type, the SqlValue a row holds, the DbValue
 * used outside the database, and JSON. The field's type selects a StoredTraits specialization at
 * compile time, and the text, date and list ones hand the byte work to the functions in stored.
 * Decoding a row is strict, so a value of the wrong kind throws through wrongStoredForm, while
 * fromJson falls back to a default. The specialization for std::optional wraps another one and
 * depends on its none() being recognised by its isNone().
 */
#pragma once

// How each kind of record field is written to and read back from the local database. A record's
// schema (model/schema.h) picks the rules from the C++ type of each field, so every collection
// stores its values the same way.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>
#include <vector>

#include "model/database_error.h"
#include "utils/json_text.h"

using ordered_json = nlohmann::ordered_json;

// The run-time counterpart of the C++ field type, which encodeFilterValue switches on. The three
// list kinds have no filter form there: an empty filter value gives NULL and any other throws.
enum class StoredType { Long, Double, Bool, DateTime, String, LongList, StringList, ObjectList };

// Automatic numbering, and the stored form of none for 64-bit integers and date-times.
inline constexpr int64_t kAutoIncrement = std::numeric_limits<int64_t>::min();

// A value as SQLite holds it: NULL, INTEGER, REAL, TEXT (UTF-8 bytes) or BLOB.
struct SqlNull {
    // std::variant can compare two SqlValue only if every alternative has ==, and the isNone
    // functions below rely on that comparison.
    bool operator==(const SqlNull&) const = default;
};
// Text and blob both wrap a QByteArray; separate types keep TEXT and BLOB apart in the variant, so
// a decoder can refuse one where it expects the other.
struct SqlText {
    QByteArray utf8;
    bool operator==(const SqlText&) const = default;
};
struct SqlBlob {
    QByteArray bytes;
    bool operator==(const SqlBlob&) const = default;
};
using SqlValue = std::variant<SqlNull, int64_t, double, SqlText, SqlBlob>;

// A property value outside the database: what filters compare with and what a single-property
// read gives. None is std::monostate.
using DbValue = std::variant<std::monostate, int64_t, double, bool, QDateTime, QString, std::vector<int64_t>,
                             QStringList, ordered_json>;

namespace stored {

// Strict UTF-8: bytes that are not valid UTF-8 fail the read instead of being replaced.
QString decodeText(const QByteArray& utf8);
// Gives SqlText for a null QString too, never SqlNull.
SqlValue textValue(const QString& s);
// Writes the value as it would appear inside an SQL statement. Quotes in text are doubled, so
// O'Neil becomes 'O''Neil'; blobs become X'..' in hexadecimal; doubles get 17 significant digits,
// enough to read back the same number.
QString sqlLiteral(const SqlValue& v);

// The source has millisecond resolution, so the result is a multiple of 1000.
int64_t toMicros(const QDateTime& t);
// Rounds down to the millisecond: 1999 gives 1 and -1 gives -1, where plain division would give 0.
// The first call may also set TZ for the whole process.
QDateTime fromMicros(int64_t micros);

// Eight little-endian bytes per number with no count in front, so three numbers take 24 bytes and
// read the same on any machine.
SqlValue encodeLongList(const std::vector<int64_t>& values);
// The count is the blob length divided by 8; a blob of 20 bytes fails, an empty one gives an empty
// list. SqlNull fails here too, so callers must test for it first.
std::vector<int64_t> decodeLongList(const SqlValue& v);
SqlValue encodeStringList(const QStringList& values);
// One element that is not text fails the whole read, unlike the fromJson of the QStringList
// traits, which substitutes it.
QStringList decodeStringList(const SqlValue& v);
// Accepts only SqlText and turns a parse error into DatabaseFormatError. It does not check that
// the result is an array; that is left to the caller.
ordered_json decodeJsonText(const SqlValue& v);

// Turns a filter value into the stored form of a property of the given type.
SqlValue encodeFilterValue(StoredType type, const DbValue& value, const QString& property);

// Being noreturn lets the decoders below end on this call without a return value. The argument is
// read as Latin-1, so it must not hold UTF-8 accents.
[[noreturn]] void wrongStoredForm(const char* what);

}  // namespace stored

// Declared without a body, so a field type that has no specialization fails to compile. A new
// specialization must offer the same members as the others, since the std::optional one calls them
// through Base.
template <typename F>
struct StoredTraits;

// Holds when the type returned by E::schema() has a static kEmbedded that is true. The call sits
// inside decltype, so it is never run; decay removes the reference and const from its result.
template <typename E>
concept EmbeddedRecord = requires {
    requires std::decay_t<decltype(E::schema())>::kEmbedded;
};

template <>
struct StoredTraits<int64_t> {
    static constexpr StoredType type = StoredType::Long;
    static constexpr bool nullable = false;
    static int64_t absent() { return kAutoIncrement; }
    static SqlValue encode(int64_t v) { return v; }
    // The kAutoIncrement marker is returned unchanged here; only the std::optional specialization
    // turns it into an empty value.
    static int64_t decode(const SqlValue& s, const int64_t& absentValue) {
        if (std::holds_alternative<SqlNull>(s)) return absentValue;
        if (auto* i = std::get_if<int64_t>(&s)) return *i;
        stored::wrongStoredForm("entero");
    }
    static DbValue toValue(int64_t v) { return v; }
    static ordered_json toJson(int64_t v) { return v; }
    // Anything but a JSON integer gives the default without an error, 3.0 included, because the
    // parser holds that as a floating-point number.
    static int64_t fromJson(const ordered_json& j, const int64_t& absentValue) {
        return j.is_number_integer() ? j.get<int64_t>() : absentValue;
    }
    static bool isNone(const SqlValue& s) {
        return std::holds_alternative<SqlNull>(s) || s == SqlValue(kAutoIncrement);
    }
    static SqlValue none() { return kAutoIncrement; }
};

template <>
struct StoredTraits<double> {
    static constexpr StoredType type = StoredType::Double;
    static constexpr bool nullable = false;
    // NaN is unequal even to itself, so test for this value with std::isnan and not with ==.
    static double absent() { return std::numeric_limits<double>::quiet_NaN(); }
    // SQLite keeps a NaN as NULL, which is also the form of none.
    static SqlValue encode(double v) { return std::isnan(v) ? SqlValue(SqlNull{}) : SqlValue(v); }
    // A whole number may arrive as INTEGER, so that form is accepted and widened.
    static double decode(const SqlValue& s, const double& absentValue) {
        if (std::holds_alternative<SqlNull>(s)) return absentValue;
        if (auto* d = std::get_if<double>(&s)) return *d;
        if (auto* i = std::get_if<int64_t>(&s)) return static_cast<double>(*i);
        stored::wrongStoredForm("decimal");
    }
    static DbValue toValue(double v) { return v; }
    // JSON has no NaN, so it is written as null, which fromJson then reads as the default.
    static ordered_json toJson(double v) { return std::isnan(v) ? ordered_json() : ordered_json(v); }
    static double fromJson(const ordered_json& j, const double& absentValue) {
        return j.is_number() ? j.get<double>() : absentValue;
    }
    static bool isNone(const SqlValue& s) { return std::holds_alternative<SqlNull>(s); }
    static SqlValue none() { return SqlNull{}; }
};

// One byte: 1 false, 2 true, 0 none.
template <>
struct StoredTraits<bool> {
    static constexpr StoredType type = StoredType::Bool;
    static constexpr bool nullable = false;
    static bool absent() { return false; }
    static SqlValue encode(bool v) { return int64_t(v ? 2 : 1); }
    static bool decode(const SqlValue& s, const bool& absentValue) {
        if (std::holds_alternative<SqlNull>(s)) return absentValue;
        // Only 2 is true. In a field that is not optional, a stored 0 therefore reads as false,
        // the same as 1.
        if (auto* i = std::get_if<int64_t>(&s)) return *i == 2;
        stored::wrongStoredForm("booleano");
    }
    static DbValue toValue(bool v) { return v; }
    static ordered_json toJson(bool v) { return int64_t(v ? 2 : 1); }
    // Expects the stored numbers that toJson writes; a JSON true or false is not an integer and
    // gives the default.
    static bool fromJson(const ordered_json& j, const bool& absentValue) {
        return j.is_number_integer() ? j.get<int64_t>() == 2 : absentValue;
    }
    static bool isNone(const SqlValue& s) {
        return std::holds_alternative<SqlNull>(s) || s == SqlValue(int64_t(0));
    }
    static SqlValue none() { return int64_t(0); }
};

// Microseconds since the epoch in UTC; read back as local time.
template <>
struct StoredTraits<QDateTime> {
    static constexpr StoredType type = StoredType::DateTime;
    static constexpr bool nullable = false;
    static QDateTime absent() { return stored::fromMicros(0); }
    // An invalid date is stored as the marker. It does not come back invalid: a plain field reads
    // the epoch, an optional one reads empty.
    static SqlValue encode(const QDateTime& v) { return v.isValid() ? stored::toMicros(v) : kAutoIncrement; }
    static QDateTime decode(const SqlValue& s, const QDateTime& absentValue) {
        if (std::holds_alternative<SqlNull>(s)) return absentValue;
        if (auto* i = std::get_if<int64_t>(&s))
            return *i == kAutoIncrement ? stored::fromMicros(0) : stored::fromMicros(*i);
        stored::wrongStoredForm("fecha");
    }
    static DbValue toValue(const QDateTime& v) { return v; }
    static ordered_json toJson(const QDateTime& v) { return std::get<int64_t>(encode(v)); }
    // Goes through decode so that the marker is handled in the same way for JSON as for a row.
    static QDateTime fromJson(const ordered_json& j, const QDateTime& absentValue) {
        return j.is_number_integer() ? decode(SqlValue(j.get<int64_t>()), absentValue) : absentValue;
    }
    static bool isNone(const SqlValue& s) {
        return std::holds_alternative<SqlNull>(s) || s == SqlValue(kAutoIncrement);
    }
    static SqlValue none() { return kAutoIncrement; }
};

template <>
struct StoredTraits<QString> {
    static constexpr StoredType type = StoredType::String;
    static constexpr bool nullable = false;
    static QString absent() { return QString(""); }
    static SqlValue encode(const QString& v) { return stored::textValue(v); }
    static QString decode(const SqlValue& s, const QString& absentValue) {
        if (std::holds_alternative<SqlNull>(s)) return absentValue;
        if (auto* t = std::get_if<SqlText>(&s)) return stored::decodeText(t->utf8);
        stored::wrongStoredForm("texto");
    }
    static DbValue toValue(const QString& v) { return v; }
    static ordered_json toJson(const QString& v) { return v.toStdString(); }
    static QString fromJson(const ordered_json& j, const QString& absentValue) {
        return j.is_string() ? QString::fromStdString(j.get<std::string>()) : absentValue;
    }
    static bool isNone(const SqlValue& s) { return std::holds_alternative<SqlNull>(s); }
    static SqlValue none() { return SqlNull{}; }
};

template <>
struct StoredTraits<std::vector<int64_t>> {
    static constexpr StoredType type = StoredType::LongList;
    static constexpr bool nullable = false;
    static std::vector<int64_t> absent() { return {}; }
    static SqlValue encode(const std::vector<int64_t>& v) { return stored::encodeLongList(v); }
    static std::vector<int64_t> decode(const SqlValue& s, const std::vector<int64_t>& absentValue) {
        if (std::holds_alternative<SqlNull>(s)) return absentValue;
        return stored::decodeLongList(s);
    }
    static DbValue toValue(const std::vector<int64_t>& v) { return v; }
    static ordered_json toJson(const std::vector<int64_t>& v) { return v; }
    static std::vector<int64_t> fromJson(const ordered_json& j, const std::vector<int64_t>& absentValue) {
        if (!j.is_array()) return absentValue;
        std::vector<int64_t> out;
        // A bad element becomes the marker instead of being dropped, so the others keep their
        // positions: [1,"x",3] still gives three entries.
        for (const auto& e : j) out.push_back(e.is_number_integer() ? e.get<int64_t>() : kAutoIncrement);
        return out;
    }
    static bool isNone(const SqlValue& s) { return std::holds_alternative<SqlNull>(s); }
    static SqlValue none() { return SqlNull{}; }
};

template <>
struct StoredTraits<QStringList> {
    static constexpr StoredType type = StoredType::StringList;
    static constexpr bool nullable = false;
    static QStringList absent() { return {}; }
    static SqlValue encode(const QStringList& v) { return stored::encodeStringList(v); }
    static QStringList decode(const SqlValue& s, const QStringList& absentValue) {
        if (std::holds_alternative<SqlNull>(s)) return absentValue;
        return stored::decodeStringList(s);
    }
    static DbValue toValue(const QStringList& v) { return v; }
    static ordered_json toJson(const QStringList& v) {
        ordered_json a = ordered_json::array();
        for (const auto& s : v) a.push_back(s.toStdString());
        return a;
    }
    // Keeps one output entry per element, replacing those that are not text, so the list length
    // matches the JSON.
    static QStringList fromJson(const ordered_json& j, const QStringList& absentValue) {
        if (!j.is_array()) return absentValue;
        QStringList out;
        for (const auto& e : j)
            out.push_back(e.is_string() ? QString::fromStdString(e.get<std::string>()) : QString(""));
        return out;
    }
    static bool isNone(const SqlValue& s) { return std::holds_alternative<SqlNull>(s); }
    static SqlValue none() { return SqlNull{}; }
};

// A list of embedded objects: a JSON array, each object keyed by its embedded schema's property names.
template <EmbeddedRecord E>
struct StoredTraits<std::vector<E>> {
    static constexpr StoredType type = StoredType::ObjectList;
    static constexpr bool nullable = false;
    static std::vector<E> absent() { return {}; }
    // The single source of the list's JSON: encode stores its dump as TEXT and toValue hands it
    // out as it is, since DbValue has no alternative for a vector of records.
    static ordered_json toJson(const std::vector<E>& v) {
        ordered_json a = ordered_json::array();
        for (const auto& e : v) a.push_back(E::schema().toStored(e));
        return a;
    }
    static SqlValue encode(const std::vector<E>& v) {
        return SqlText{QByteArray::fromStdString(toJson(v).dump())};
    }
    static std::vector<E> fromJson(const ordered_json& j, const std::vector<E>& absentValue) {
        if (!j.is_array()) return absentValue;
        std::vector<E> out;
        for (const auto& e : j) out.push_back(E::schema().fromStored(e));
        return out;
    }
    // Malformed JSON throws, but well-formed JSON that is not an array gives the default through
    // fromJson.
    static std::vector<E> decode(const SqlValue& s, const std::vector<E>& absentValue) {
        if (std::holds_alternative<SqlNull>(s)) return absentValue;
        return fromJson(stored::decodeJsonText(s), absentValue);
    }
    static DbValue toValue(const std::vector<E>& v) { return toJson(v); }
    static bool isNone(const SqlValue& s) { return std::holds_alternative<SqlNull>(s); }
    static SqlValue none() { return SqlNull{}; }
};

// A nullable field: none is stored in the stored type's form of none, and that form (or an absent
// property) reads back as none.
template <typename F>
struct StoredTraits<std::optional<F>> {
    using Base = StoredTraits<F>;
    static constexpr StoredType type = Base::type;
    static constexpr bool nullable = true;
    static std::optional<F> absent() { return std::nullopt; }
    // The form of an empty value depends on the wrapped type: 0 for bool, NULL for double,
    // kAutoIncrement for int64_t.
    static SqlValue encode(const std::optional<F>& v) { return v ? Base::encode(*v) : Base::none(); }
    // The NULL test must come first, because Base::isNone also accepts NULL and would hide the
    // caller's default. A type whose only empty form is NULL thus always reads it as that default.
    static std::optional<F> decode(const SqlValue& s, const std::optional<F>& absentValue) {
        if (std::holds_alternative<SqlNull>(s)) return absentValue;
        if (Base::isNone(s)) return std::nullopt;
        return Base::decode(s, Base::absent());
    }
    static DbValue toValue(const std::optional<F>& v) { return v ? Base::toValue(*v) : DbValue{}; }
    static ordered_json toJson(const std::optional<F>& v) { return v ? Base::toJson(*v) : ordered_json(); }
    static std::optional<F> fromJson(const ordered_json& j, const std::optional<F>& absentValue) {
        if (j.is_null()) return absentValue;
        // These types mark an empty value with a number, which Base::fromJson would otherwise
        // return as a real one.
        if constexpr (Base::type == StoredType::Long || Base::type == StoredType::DateTime) {
            if (j.is_number_integer() && j.get<int64_t>() == kAutoIncrement) return std::nullopt;
        }
        if constexpr (Base::type == StoredType::Bool) {
            if (j.is_number_integer() && j.get<int64_t>() == 0) return std::nullopt;
        }
        // JSON of the wrong type gives a filled optional holding Base::absent(), not an empty one:
        // "x" for an optional double yields NaN.
        return Base::fromJson(j, Base::absent());
    }
};
