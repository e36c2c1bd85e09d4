#include "utils/json_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace json_text_test {

using nlohmann::ordered_json;

// Local time five hours behind UTC all year, so local and UTC readings differ visibly.
const bool localZoneSet = [] {
    qputenv("TZ", "<-05>5");
    tzset();
    return true;
}();

TEST(TextFormTest, ScalarsListsAndMaps) {
    struct Case {
        ordered_json value;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"", ""},
        {"a \"quoted\" Ñandú", "a \"quoted\" Ñandú"},
        {42, "42"},
        {-7, "-7"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
        {1.0, "1.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.789, "123456.789"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e22, "1.5e+22"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {-1.5e-7, "-1.5e-7"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {nullptr, "null"},
        {true, "true"},
        {false, "false"},
        {ordered_json::array({1, 2.0, "a", nullptr, true, 1e-7}), R"([1,2.0,"a",null,true,1e-7])"},
        {ordered_json::array(), "[]"},
        {ordered_json{{"b", 1}, {"a", {{"x", ordered_json::array()}}}}, R"({"b":1,"a":{"x":[]}})"},
        {ordered_json::array({"a\"b\nc", std::numeric_limits<double>::quiet_NaN()}), R"(["a\"b\nc",null])"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textForm(c.value), c.expected) << c.value.dump();
        EXPECT_EQ(textFormQ(c.value), QString::fromUtf8(c.expected));
    }
}

TEST(IsoDateTimeTest, WritesLocalWithoutZoneAndUtcWithZ) {
    const QDate date(2024, 3, 5);
    EXPECT_EQ(isoDateTime(QDateTime(date, QTime(14, 7, 9, 123))), "2024-03-05T14:07:09.123");
    EXPECT_EQ(isoDateTime(QDateTime(date, QTime(14, 7, 9))), "2024-03-05T14:07:09.000");
    EXPECT_EQ(isoDateTime(QDateTime(date, QTime(14, 7, 9, 5), Qt::UTC)), "2024-03-05T14:07:09.005Z");
    EXPECT_EQ(isoDateTime(QDateTime(date, QTime(14, 7, 9), Qt::OffsetFromUTC, 2 * 3600)),
              "2024-03-05T12:07:09.000Z");
    EXPECT_EQ(isoDateTime(QDateTime(QDate(12, 1, 2), QTime(3, 4, 5), Qt::UTC)), "0012-01-02T03:04:05.000Z");
    EXPECT_EQ(isoDateTime(QDateTime()), QString());
}

TEST(IsoDateTimeTest, ReadsDatesTimesFractionsAndZones) {
    const QDate date(2024, 3, 5);
    struct Case {
        const char* text;
        QDateTime expected;
    };
    const Case cases[] = {
        {"2024-03-05T14:07:09.123", QDateTime(date, QTime(14, 7, 9, 123))},
        {"2024-03-05T14:07:09.123456", QDateTime(date, QTime(14, 7, 9, 123))},
        {"2024-03-05T14:07:09.5", QDateTime(date, QTime(14, 7, 9, 500))},
        {"2024-03-05 14:07:09", QDateTime(date, QTime(14, 7, 9))},
        {"2024-03-05T14:07", QDateTime(date, QTime(14, 7))},
        {"2024-03-05", QDateTime(date, QTime(0, 0))},
        {"2024-03-05T14:07:09Z", QDateTime(date, QTime(14, 7, 9), Qt::UTC)},
        {"2024-03-05T14:07:09.123456z", QDateTime(date, QTime(14, 7, 9, 123), Qt::UTC)},
        {"2024-03-05T14:07:09.5+02:00", QDateTime(date, QTime(12, 7, 9, 500), Qt::UTC)},
        {"2024-03-05T14:07:09-0500", QDateTime(date, QTime(19, 7, 9), Qt::UTC)},
        {"2024-03-05T23:30:00-01", QDateTime(QDate(2024, 3, 6), QTime(0, 30), Qt::UTC)},
        {"20240305T140709Z", QDateTime(date, QTime(14, 7, 9), Qt::UTC)},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> read = parseIsoDateTime(c.text);
        ASSERT_TRUE(read.has_value()) << c.text;
        EXPECT_EQ(*read, c.expected) << c.text;
        EXPECT_EQ(read->timeSpec(), c.expected.timeSpec()) << c.text;
    }
    for (const char* bad : {"", "hello", "2024-02-30", "2024-13-01", "2024-03-05T24:00:00",
                            "2024-03-05T14:60", "2024-03-05T14:07:09.", "2024-03-05T14:07:09.123X",
                            "2024-03-05T14:07:09+25:00", "2024-03-05Z", " 2024-03-05"}) {
        EXPECT_EQ(parseIsoDateTime(bad), std::nullopt) << bad;
    }
}

TEST(IsoDateTimeTest, RoundTripsLocalAndUtcTimes) {
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 7, 9, 123), Qt::LocalTime);
    const QDateTime utc(QDate(2024, 3, 5), QTime(14, 7, 9, 123), Qt::UTC);
    for (const QDateTime& original : {local, utc}) {
        const std::optional<QDateTime> read = parseIsoDateTime(isoDateTime(original));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, original);
        EXPECT_EQ(read->timeSpec(), original.timeSpec());
    }
    // Text without a zone is local time: here five hours behind UTC.
    EXPECT_EQ(parseIsoDateTime("2024-03-05T14:07:09.123")->toUTC(), utc.addSecs(5 * 3600));
}

TEST(RecordJsonTest, TextsAndDateTimesToAndFromJson) {
    const std::optional<QString> none;
    const ordered_json form{
        {"nombre", QStringLiteral("Ñandú")},
        {"nota", none},
        {"codigo", std::optional<QString>("A1")},
        {"fechaCreacion", isoDateTimeJson(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 1)))},
        {"fechaActualizacion", isoDateTimeJson(std::nullopt)}};
    EXPECT_EQ(form.dump(),
              R"({"nombre":"Ñandú","nota":null,"codigo":"A1","fechaCreacion":"2024-03-05T14:07:09.001",)"
              R"("fechaActualizacion":null})");

    EXPECT_EQ(form.at("nombre").get<QString>(), QStringLiteral("Ñandú"));
    EXPECT_EQ(form.at("nota").get<std::optional<QString>>(), std::nullopt);
    EXPECT_EQ(form.at("codigo").get<std::optional<QString>>(), QString("A1"));
    EXPECT_EQ(dateTimeFromJson(form.at("fechaCreacion")), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 1)));
    EXPECT_EQ(dateTimeFromJson(form.at("fechaActualizacion")), std::nullopt);
    EXPECT_EQ(dateTimeFromJson("not a date"), std::nullopt);

    EXPECT_THROW(ordered_json(5).get<QString>(), nlohmann::json::type_error);
    EXPECT_THROW(ordered_json(nullptr).get<QString>(), nlohmann::json::type_error);
    EXPECT_THROW(ordered_json(true).get<std::optional<QString>>(), nlohmann::json::type_error);
    EXPECT_THROW(dateTimeFromJson(ordered_json(5)), nlohmann::json::type_error);
}

}  // namespace json_text_test
