/*
 * Turns JSON values and date-times into the text that records hold, and reads date-times back.
 * textForm() writes scalars itself and leaves lists and maps to compactJson(), which recurses;
 * both send doubles through doubleText(), so a number looks the same at any depth. isoDateTime()
 * and parseIsoDateTime() are counterparts: local times stay without a zone and UTC times keep
 * their "Z". The JSON variants add null for a missing date-time. Nothing here keeps state between
 * calls.
 */
#include "utils/json_text.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>
#include <charconv>
#include <cmath>

namespace {

// Shortest round-trip digits, placed the way the records' JSON readers expect: plain notation
// from 1e-6 up to below 1e21, exponent notation outside that.
std::string doubleText(double value, bool insideJson) {
    // JSON has no notation for NaN or the infinities, hence null inside a document and a name
    // outside it.
    if (!std::isfinite(value)) {
        if (insideJson) return "null";
        if (std::isnan(value)) return "NaN";
        return value < 0 ? "-Infinity" : "Infinity";
    }
    char buffer[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same double.
    // 1234.5 gives "1.2345e+03", so digits is "12345", pointAt 4 and count 5, which the second
    // branch below writes as "1234.5".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    if (digits.size() > 1) digits.erase(1, 1);                    // drop the point after the first digit
    const int pointAt = std::stoi(scientific.substr(e + 1)) + 1;  // digits before the point
    const int count = int(digits.size());

    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a temporary string joined
    // with a literal in front, which an optimised build turns into an error.
    std::string text;
    // signbit also catches negative zero, which a comparison with 0 would miss: it becomes "-0.0".
    if (std::signbit(value)) text.push_back('-');
    // Whole values: 1e20 has pointAt 21 and is padded with 20 zeros before ".0"; 1e21 has pointAt
    // 22 and falls through to the exponent form.
    if (count <= pointAt && pointAt <= 21) {
        text.append(digits).append(size_t(pointAt - count), '0').append(".0");
    } else if (0 < pointAt && pointAt <= 21) {
        text.append(digits, 0, size_t(pointAt)).append(1, '.').append(digits, size_t(pointAt));
    } else if (-6 < pointAt && pointAt <= 0) {
        // 1e-6 has pointAt -5 and gives "0.000001"; 1e-7 has pointAt -6 and takes the exponent
        // form.
        text.append("0.").append(size_t(-pointAt), '0').append(digits);
    } else {
        const int exponent = pointAt - 1;
        text.append(digits, 0, 1);
        if (count > 1) text.append(1, '.').append(digits, 1);
        text.append(exponent < 0 ? "e-" : "e+").append(std::to_string(std::abs(exponent)));
    }
    return text;
}

// Bytes that are not valid UTF-8 become the replacement character; with dump()'s default handler
// they would throw.
std::string quoted(const std::string& text) {
    return nlohmann::ordered_json(text).dump(-1, ' ', false,
                                             nlohmann::ordered_json::error_handler_t::replace);
}

// Walks containers by hand because dump() would format the doubles inside them by its own rules.
// Integers, booleans and null have no such difference and go to dump(). Map entries keep their
// insertion order.
std::string compactJson(const nlohmann::ordered_json& value) {
    using Json = nlohmann::ordered_json;
    switch (value.type()) {
        case Json::value_t::string:
            return quoted(value.get_ref<const std::string&>());
        case Json::value_t::number_float:
            return doubleText(value.get<double>(), true);
        case Json::value_t::array: {
            std::string text = "[";
            for (size_t i = 0; i < value.size(); ++i) {
                if (i > 0) text += ",";
                text += compactJson(value[i]);
            }
            return text + "]";
        }
        case Json::value_t::object: {
            std::string text = "{";
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) text += ",";
                first = false;
                text += quoted(key) + ":" + compactJson(item);
            }
            return text + "}";
        }
        default:
            return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

// Years outside 0-9999 take a sign and six digits, as parseIsoDateTime() accepts them: 12024 gives
// "+012024".
QString yearText(int year) {
    if (year >= 0 && year <= 9999) return QString::number(year).rightJustified(4, u'0');
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
           QString::number(std::abs(year)).rightJustified(6, u'0');
}

}  // namespace

std::string textForm(const nlohmann::ordered_json& value) {
    using Json = nlohmann::ordered_json;
    switch (value.type()) {
        // A text standing alone is returned without quotes or escapes, unlike one inside a list or
        // map.
        case Json::value_t::string:
            return value.get<std::string>();
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case Json::value_t::number_integer:
            return std::to_string(value.get<int64_t>());
        case Json::value_t::number_unsigned:
            return std::to_string(value.get<uint64_t>());
        case Json::value_t::number_float:
            return doubleText(value.get<double>(), false);
        default:
            return compactJson(value);
    }
}

QString textFormQ(const nlohmann::ordered_json& value) {
    return QString::fromStdString(textForm(value));
}

QString isoDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid()) return {};
    const bool local = dateTime.timeSpec() == Qt::LocalTime;
    // 14:07 at +05:00 is written as 09:07 with "Z"; the original offset is not kept.
    const QDateTime shown = local ? dateTime : dateTime.toUTC();
    const QDate date = shown.date();
    const QTime time = shown.time();
    return yearText(date.year()) +
           QStringLiteral("-%1-%2T%3:%4:%5.%6")
               .arg(date.month(), 2, 10, QChar(u'0'))
               .arg(date.day(), 2, 10, QChar(u'0'))
               .arg(time.hour(), 2, 10, QChar(u'0'))
               .arg(time.minute(), 2, 10, QChar(u'0'))
               .arg(time.second(), 2, 10, QChar(u'0'))
               .arg(time.msec(), 3, 10, QChar(u'0')) +
           (local ? QString() : QStringLiteral("Z"));
}

std::optional<QDateTime> parseIsoDateTime(const QString& text) {
    // Groups 1-3 are the date, 4-6 the time, 7 the fraction, 8 the "Z" and 9-11 the offset. The
    // zone is nested in the time's optional part, so a date alone cannot carry one.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([+-]\d{6}|\d{4})-?(\d\d)-?(\d\d))"
                       R"((?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                       R"( ?(?:([zZ])|([+-])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;

    // A group that took no part in the match is empty and reads as 0, which makes a date alone
    // midnight.
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    int millis = 0;
    // Padding on the right keeps the place value: "5" becomes 500 ms, and "1239" is cut to 123.
    if (match.hasCaptured(7)) millis = match.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time(number(4), number(5), number(6), millis);
    if (!date.isValid() || !time.isValid()) return std::nullopt;

    if (match.hasCaptured(8)) return QDateTime(date, time, Qt::UTC);
    if (match.hasCaptured(9)) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59) return std::nullopt;
        // The sign covers hours and minutes together: "-05:30" is -19800 seconds, so 10:00 there
        // is 15:30 UTC.
        const int sign = match.captured(9) == QStringLiteral("-") ? -1 : 1;
        return QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60)).toUTC();
    }
    QDateTime local(date, time, Qt::LocalTime);
    // Date and time were checked apart; together they may still name a moment that the local zone
    // skips at a clock change.
    if (!local.isValid()) return std::nullopt;
    return local;
}

nlohmann::ordered_json isoDateTimeJson(const std::optional<QDateTime>& dateTime) {
    // An invalid date-time also becomes null, not the empty text that isoDateTime() would give.
    if (!dateTime || !dateTime->isValid()) return nullptr;
    return isoDateTime(*dateTime).toStdString();
}

std::optional<QDateTime> dateTimeFromJson(const nlohmann::ordered_json& value) {
    // Null and unreadable text both end as none, so a caller cannot tell them apart.
    if (value.is_null()) return std::nullopt;
    return parseIsoDateTime(QString::fromStdString(value.get_ref<const std::string&>()));
}
