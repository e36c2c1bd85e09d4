/*
 * Checks the exact texts that the shared date formats and locally built DateFormat objects give
 * for fixed date-times. The shared formats take their day names from the default locale, which
 * must be set before the tests run, while the pattern test passes its own locale and does not
 * depend on it.
 */
#include "utils/date_utils.h"

#include <gtest/gtest.h>

namespace date_utils_test {

// The 9 seconds are there to show that the shared formats leave them out.
QDateTime at(int hour, int minute) {
    return QDateTime(QDate(2024, 3, 5), QTime(hour, minute, 9));
}

TEST(DateFormatsTest, ProcessWideFormats) {
    struct Case {
        const DateFormat& format;
        QDateTime dateTime;
        const char* expected;
    };
    const Case cases[] = {
        {dateWithoutTime(), at(14, 7), "05-03-2024"},
        {dateWithTime(), at(14, 7), "05-03-2024 – 14:07"},
        // The hour after midnight is 00, on the day it begins.
        {dateWithTime(), at(0, 15), "05-03-2024 – 00:15"},
        {dateWithTime(), at(0, 0), "05-03-2024 – 00:00"},
        {dateWithTime(), at(0, 59), "05-03-2024 – 00:59"},
        {dateWithTime(), at(1, 0), "05-03-2024 – 01:00"},
        {dateWithTime(), at(12, 0), "05-03-2024 – 12:00"},
        {dateWithTime(), at(23, 59), "05-03-2024 – 23:59"},
        // Start-up (and the test main) make es_ES the default locale: Tuesday is "mar".
        {dateDayWithTime(), at(14, 7), "mar, 05-03-2024 – 14:07"},
        {dateDayWithTime(), QDateTime(QDate(2024, 3, 10), QTime(0, 5)), "dom, 10-03-2024 – 00:05"},
        {dateDayWithTime(), QDateTime(QDate(2024, 3, 10), QTime(0, 0)), "dom, 10-03-2024 – 00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.format.format(c.dateTime), QString::fromUtf8(c.expected))
            << c.format.pattern().toStdString();
    }
    // An invalid date-time gives an empty text, not an error.
    EXPECT_EQ(dateWithTime().format(QDateTime()), QString());
}

TEST(DateFormatsTest, PatternLettersAndQuotedText) {
    const QDateTime dateTime(QDate(2024, 3, 5), QTime(0, 7, 9));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // HH counts hours from 0 and k from 1 to 24, so seven minutes past midnight is 00 for one and
    // 24 for the other. Quoted letters are copied as they stand.
    EXPECT_EQ(DateFormat("EEEE d MMMM yy, HH:mm:ss 'at' k", english).format(dateTime),
              "Tuesday 5 March 24, 00:07:09 at 24");
    EXPECT_EQ(DateFormat("MMM ''yy", english).format(dateTime), "Mar '24");
}

}  // namespace date_utils_test
