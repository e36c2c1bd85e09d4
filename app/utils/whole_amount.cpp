/*
 * Turns an amount field's text into a 64-bit integer or a reason for refusal, and that reason into
 * the form's message.
 */
#include "utils/whole_amount.h"

bool wholeAmountDigitsOnly(const QString& text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

QString wholeAmountRule() {
    return QStringLiteral("Solo números enteros");
}

std::variant<int64_t, AmountProblem> readWholeAmount(const QString& text) {
    // Must come before the digits check, which accepts an empty text.
    if (text.isEmpty()) return AmountProblem::empty;
    if (!wholeAmountDigitsOnly(text)) return AmountProblem::notDigits;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // Only digits reach this point, so failure means overflow: 9223372036854775808 is one past the
    // maximum.
    if (!ok) return AmountProblem::tooLarge;
    return static_cast<int64_t>(value);
}

QString wholeAmountMessage(const QString& field, AmountProblem problem) {
    switch (problem) {
        case AmountProblem::empty:
            return field + QStringLiteral(" is required");
        case AmountProblem::notDigits:
            return wholeAmountRule();
        case AmountProblem::tooLarge:
            break;
    }
    return field + QStringLiteral(" is too large");
}
