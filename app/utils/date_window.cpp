/*
 * Turns instants into whole days of the local calendar.
 */
#include "utils/date_window.h"

std::pair<QDateTime, QDateTime> dayWindow(const QDateTime& end, const QDateTime& start) {
    const QDate first = start.toLocalTime().date();
    const QDate last = end.toLocalTime().date();
    return {QDateTime(first, QTime(0, 0, 0, 0), Qt::LocalTime),
            QDateTime(last, QTime(23, 59, 59, 999), Qt::LocalTime)};
}

std::pair<QDateTime, QDateTime> previousDayWindow(const QDateTime& now) {
    // Midday keeps clear of clock changes near midnight, so dayWindow reads back the same date.
    const QDateTime yesterday(now.toLocalTime().date().addDays(-1), QTime(12, 0), Qt::LocalTime);
    return dayWindow(yesterday, yesterday);
}
