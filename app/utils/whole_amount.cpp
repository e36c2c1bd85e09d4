#include "utils/whole_amount.h"

std::variant<int64_t, AmountProblem> readWholeAmount(const QString& text) {
    if (text.isEmpty()) return AmountProblem::empty;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return AmountProblem::notDigits;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok) return AmountProblem::tooLarge;
    return static_cast<int64_t>(value);
}

QString wholeAmountMessage(const QString& field, AmountProblem problem) {
    switch (problem) {
        case AmountProblem::empty:
            return field + QStringLiteral(" is required");
        case AmountProblem::notDigits:
            return field + QStringLiteral(" may only hold the digits 0 to 9");
        case AmountProblem::tooLarge:
            break;
    }
    return field + QStringLiteral(" is too large");
}
