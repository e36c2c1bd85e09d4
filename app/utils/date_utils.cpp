/*
 * Renders date-times from letter patterns by walking the pattern once and turning each run of
 * equal letters into a number, a name or copied text. The length of the run sets the zero-padding,
 * or picks the short or the long name. The accessors at the end each share one constant format,
 * built on first use and so bound to the default locale of that moment.
 */
#include "utils/date_utils.h"

#include <utility>

namespace {

// Pads up to the width but never cuts: 7 at width 2 gives "07", and 123 at width 2 stays "123".
QString padded(int number, qsizetype width) {
    return QString::number(number).rightJustified(width, u'0');
}

}  // namespace

DateFormat::DateFormat(QString pattern, QLocale locale)
    : _pattern(std::move(pattern)), _locale(std::move(locale)) {}

QString DateFormat::format(const QDateTime& dateTime) const {
    // An invalid date-time gives empty text, not a pattern filled with meaningless numbers.
    if (!dateTime.isValid()) return {};
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    QString out;
    qsizetype i = 0;
    while (i < _pattern.size()) {
        const QChar letter = _pattern.at(i);
        if (letter == u'\'') {
            // Quoted text; two quotes in a row stand for one quote.
            qsizetype end = i + 1;
            if (end < _pattern.size() && _pattern.at(end) == u'\'') {
                out += u'\'';
                i = end + 1;
                continue;
            }
            while (end < _pattern.size() && _pattern.at(end) != u'\'') ++end;
            // With no closing quote, end reaches the pattern's size and the rest is copied as
            // text.
            out += _pattern.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < _pattern.size() && _pattern.at(i + run) == letter) ++run;
        switch (letter.unicode()) {
            case u'd':
                out += padded(date.day(), run);
                break;
            case u'M':
                if (run >= 4)
                    out += _locale.monthName(date.month(), QLocale::LongFormat);
                else if (run == 3)
                    out += _locale.monthName(date.month(), QLocale::ShortFormat);
                else
                    out += padded(date.month(), run);
                break;
            case u'y':
                // Two letters show the last two digits, 2024 as "24"; other lengths pad the whole
                // year.
                if (run == 2)
                    out += padded(date.year() % 100, 2);
                else
                    out += padded(date.year(), run);
                break;
            case u'H':
                out += padded(time.hour(), run);
                break;
            case u'k':
                out += padded(time.hour() == 0 ? 24 : time.hour(), run);
                break;
            case u'm':
                out += padded(time.minute(), run);
                break;
            case u's':
                out += padded(time.second(), run);
                break;
            case u'E':
                // QDate and QLocale both number the days from 1 for Monday to 7 for Sunday, so no
                // conversion is needed.
                out +=
                    _locale.dayName(date.dayOfWeek(), run >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
                break;
            default:
                out += _pattern.mid(i, run);
                break;
        }
        i += run;
    }
    return out;
}

const DateFormat& dateWithoutTime() {
    static const DateFormat format(QStringLiteral("dd-MM-yyyy"));
    return format;
}

const DateFormat& dateWithTime() {
    static const DateFormat format(QStringLiteral("dd-MM-yyyy – HH:mm"));
    return format;
}

const DateFormat& dateDayWithTime() {
    static const DateFormat format(QStringLiteral("EEE, dd-MM-yyyy – HH:mm"));
    return format;
}
