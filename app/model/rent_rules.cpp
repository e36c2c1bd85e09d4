/*
 * Derives a rental's price and due date from its length, and its day count, expired mark and
 * penalty from the time since the due date.
 */
#include "model/rent_rules.h"

namespace rent_rules {

namespace {
// The LL suffix makes the product 64-bit: 30 days are 2,592,000,000 ms, more than a 32-bit int
// holds.
constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;
}

const std::vector<RentPeriod>& periods() {
    static const std::vector<RentPeriod> all{{3, QStringLiteral("Rent for 3 Days")},
                                             {7, QStringLiteral("Rent for One Week")},
                                             {30, QStringLiteral("Rent for 1 Month")}};
    return all;
}

bool isPeriod(int64_t days) {
    // The same three lengths stand in periods() and priceFor(), so a new period must be added in
    // all three.
    return days == 3 || days == 7 || days == 30;
}

std::optional<int64_t> priceFor(const RentItemModel& item, int64_t days) {
    switch (days) {
        case 3:
            return item.rentThreeDay;
        case 7:
            return item.rentOneWeek;
        case 30:
            return item.rentOneMonth;
        default:
            return std::nullopt;
    }
}

int64_t dayCount(const QDateTime& rentDate, const QDateTime& now) {
    // C++ integer division cuts toward zero, as the count does on both sides of the due date.
    return (now.toMSecsSinceEpoch() - rentDate.toMSecsSinceEpoch()) / kDayMs;
}

bool isExpired(const QDateTime& rentDate, const QDateTime& now) {
    return dayCount(rentDate, now) >= 0;
}

int64_t penalty(int64_t days) {
    return days > 0 ? days * kPenaltyPerDay : 0;
}

QDateTime dueDate(const QDateTime& start, int64_t days) {
    // Days are fixed 24-hour spans, matching the divisor in dayCount().
    return start.addMSecs(days * kDayMs);
}

}  // namespace rent_rules
