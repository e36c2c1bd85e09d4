#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/salary_model.h"
#include "model/venta_model.h"
#include "utils/whole_amount.h"

// What a salary slip counts: the sales bonus and the total of the lines.
namespace salary_rules {

// The base of the sales bonus: each document whose stored state `cuenta` counts as revenue (the
// fiscal ledger's rule, handed in from above this layer), its written total cut to whole units,
// credit notes subtracted.
double salesBase(const std::vector<VentaModel>& sales, bool (*cuenta)(int64_t estado));
// 1 % of the base.
double salesBonus(double base);

// The message for a line's amount or the slip's total, or none when it is a whole number of at
// least two digits that the count can add up without overflowing.
std::optional<QString> amountError(const QString& text);
// The earnings less the deductions, each amount read as a whole number (an empty one counts 0);
// none when an amount is not a whole number or the sum does not fit.
std::optional<int64_t> countTotal(const std::vector<ItemSalary>& earnings,
                                  const std::vector<ItemSalary>& deductions);

inline const QString kTooShort = QStringLiteral("Must be at least 2 characters.");
inline const QString kNotWhole = wholeAmountRule();
inline const QString kTooLong = QStringLiteral("The amount is too large.");

}  // namespace salary_rules
