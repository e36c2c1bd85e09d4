/*
 * Formats amounts as dollar text, leaving the rounding to fixedDecimals and adding only the sign,
 * the symbol and the thousands separators.
 */
#include "utils/constant.h"

#include <cmath>

#include "utils/decimal_format.h"

QString MoneyFormat::format(double amount) const {
    if (std::isnan(amount)) return QStringLiteral("NaN");
    const QString sign = std::signbit(amount) ? QStringLiteral("-") : QString();
    if (std::isinf(amount)) return sign + QStringLiteral("$∞");

    QString digits = fixedDecimals(amount, 2);
    const bool negative = digits.startsWith(u'-');  // false when the amount rounds to zero
    if (negative) digits.remove(0, 1);
    const qsizetype point = digits.indexOf(u'.');
    QString grouped = digits.left(point);
    // Works from right to left, so an insertion never shifts a position still to come: 1234567
    // gets a comma at 4, then at 1.
    for (qsizetype at = grouped.size() - 3; at > 0; at -= 3) grouped.insert(at, u',');
    return (negative ? QStringLiteral("-$") : QStringLiteral("$")) + grouped + digits.mid(point);
}

const MoneyFormat& currency() {
    static const MoneyFormat format;
    return format;
}
