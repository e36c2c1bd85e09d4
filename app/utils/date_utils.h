#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// A date pattern in the letters the screens use: d day, M month (MMM/MMMM its name), y year,
// H hour 0-23, k hour 1-24 (the hour after midnight shows as 24), m minute, s second,
// E weekday (EEE short name, EEEE full name); text in single quotes and any other character are
// copied. Names come from the locale the format was made with. A date-time is shown as it is held
// (a UTC one in UTC), not converted.
class DateFormat {
  public:
    explicit DateFormat(QString pattern, QLocale locale = QLocale());

    QString format(const QDateTime& dateTime) const;
    const QString& pattern() const { return _pattern; }

  private:
    QString _pattern;
    QLocale _locale;
};

// The process-wide date formats, made on first use with the application's default locale (which
// start-up sets to es_ES before any of them is used).
// "dd-MM-yyyy": 05-03-2024.
const DateFormat& dateWithoutTime();
// "dd-MM-yyyy – HH:mm": 05-03-2024 – 14:07, and 05-03-2024 – 00:15 at a quarter past midnight.
const DateFormat& dateWithTime();
// "EEE, dd-MM-yyyy – HH:mm": the weekday's short name, then as dateWithTime.
const DateFormat& dateDayWithTime();
