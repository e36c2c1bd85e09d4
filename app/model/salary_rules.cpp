#include "model/salary_rules.h"

#include "utils/decimal_format.h"

namespace salary_rules {

namespace {
// Up to 18 digits: a slip's lines then add up well inside 64 bits.
constexpr int kMaxDigits = 18;

std::optional<int64_t> wholeNumber(const QString& text) {
    if (text.isEmpty()) return 0;
    if (text.size() > kMaxDigits) return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return text.toLongLong();
}
}  // namespace

double salesBase(const std::vector<VentaModel>& sales, bool (*cuenta)(int64_t estado)) {
    int64_t sum = 0;
    for (const VentaModel& v : sales) {
        // What is no revenue earns nothing; a credit note takes back from its invoice's seller, whom
        // it carries.
        if (!cuenta(v.estado)) continue;
        // Each document's total as written on it, cut to whole units before adding.
        const int64_t unidades = centavos(v.precioTotal) / 100;
        sum += v.esNotaCredito() ? -unidades : unidades;
    }
    return double(sum);
}

double salesBonus(double base) {
    return base / 100.0;
}

std::optional<QString> amountError(const QString& text) {
    if (!wholeAmountDigitsOnly(text)) return kNotWhole;
    if (text.size() < 2) return kTooShort;
    if (text.size() > kMaxDigits) return kTooLong;
    return std::nullopt;
}

std::optional<int64_t> countTotal(const std::vector<ItemSalary>& earnings,
                                  const std::vector<ItemSalary>& deductions) {
    int64_t total = 0;
    for (const auto* lines : {&earnings, &deductions}) {
        const bool earning = lines == &earnings;
        for (const ItemSalary& line : *lines) {
            const std::optional<int64_t> amount = wholeNumber(line.amount.value_or(QString()));
            if (!amount) return std::nullopt;
            if (__builtin_add_overflow(total, earning ? *amount : -*amount, &total)) return std::nullopt;
        }
    }
    return total;
}

}  // namespace salary_rules
