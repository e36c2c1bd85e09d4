#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/rent_item_model.h"
#include "model/rent_model.h"

// The rental periods, their prices and the late penalty of a rental.
namespace rent_rules {

// One period of the rental form: its option text and its length in days.
struct RentPeriod {
    int days;
    QString label;
};

// "Rent for 3 Days" (3), "Rent for One Week" (7), "Rent for 1 Month" (30), in this order.
const std::vector<RentPeriod>& periods();
// Whether `days` is the length of one of the periods.
bool isPeriod(int64_t days);
// The item's price for a period of `days` (3, 7 or 30); none for another length.
std::optional<int64_t> priceFor(const RentItemModel& item, int64_t days);

// 8000 for every whole day past the due date.
constexpr int64_t kPenaltyPerDay = 8000;

// Whole days of 24 hours from the due date to `now`, cut toward zero: -2 two days and five hours
// before it, 0 within a day either side of it, 1 from 24 hours after it. The rentals page and the
// rental form show this one count.
int64_t dayCount(const QDateTime& rentDate, const QDateTime& now);
// Whether the rental's row shows the red cross rather than the green check: once the day count is
// 0 or more, that is from less than 24 hours before the due time on.
bool isExpired(const QDateTime& rentDate, const QDateTime& now);
// The penalty for a rental's day count: nothing before a whole day has passed.
int64_t penalty(int64_t dayCount);

// The due date of a rental of `days` days that starts at `start`.
QDateTime dueDate(const QDateTime& start, int64_t days);

}  // namespace rent_rules
