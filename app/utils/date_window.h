#pragma once

#include <QDateTime>
#include <utility>

// The window of whole local calendar days from `start`'s day to `end`'s day: 00:00:00.000 of the
// first through 23:59:59.999 of the last (date-times keep milliseconds, so this takes in the whole
// last second). The end comes first, as the date-range operations take it.
std::pair<QDateTime, QDateTime> dayWindow(const QDateTime& end, const QDateTime& start);

// The local calendar day before `now`'s day, as a whole-day window (not now less 24 hours).
std::pair<QDateTime, QDateTime> previousDayWindow(const QDateTime& now);
