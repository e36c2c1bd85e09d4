/*
 * Checks that day windows cover whole local calendar days, from 00:00 to the last millisecond,
 * whatever time of day the inputs carry.
 */
#include <gtest/gtest.h>

#include "utils/date_window.h"

namespace date_window_test {

TEST(DateWindow, TakesWholeLocalDaysWhateverTheTimesGiven) {
    const QDateTime start(QDate(2024, 3, 5), QTime(17, 30), Qt::LocalTime);
    const QDateTime end(QDate(2024, 3, 7), QTime(1, 2, 3, 4), Qt::LocalTime);
    // The later date goes first, yet lo opens the earlier day: 17:30 on the 5th moves back to
    // 00:00, and 01:02 on the 7th moves on to 23:59:59.999.
    const auto [lo, hi] = dayWindow(end, start);
    EXPECT_EQ(lo, QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(hi, QDateTime(QDate(2024, 3, 7), QTime(23, 59, 59, 999), Qt::LocalTime));
    // The same day as start and end holds 00:00:00 and 23:59:59.9 of that day.
    const auto [a, b] = dayWindow(start, start);
    EXPECT_LE(a, QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime));
    EXPECT_GE(b, QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 900), Qt::LocalTime));
    EXPECT_LT(b, QDateTime(QDate(2024, 3, 6), QTime(0, 0), Qt::LocalTime));
}

TEST(DateWindow, YesterdayIsThePreviousCalendarDay) {
    // The day before 1 March 2024 crosses a month and lands on a leap day.
    const QDateTime justAfterMidnight(QDate(2024, 3, 1), QTime(0, 5), Qt::LocalTime);
    const auto [lo, hi] = previousDayWindow(justAfterMidnight);
    EXPECT_EQ(lo.date(), QDate(2024, 2, 29));
    EXPECT_EQ(hi.date(), QDate(2024, 2, 29));
    EXPECT_EQ(lo.time(), QTime(0, 0));
}

}  // namespace date_window_test
