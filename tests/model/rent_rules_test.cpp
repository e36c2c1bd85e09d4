/*
 * Checks the rules for rental periods and late returns: the day count feeds the penalty, and the
 * length of a period selects both the price and the due date.
 */
#include "model/rent_rules.h"

#include <gtest/gtest.h>

namespace rent_rules_test {

using namespace rent_rules;

// Whole days past the due date, cut toward zero on both sides, the mark they show and the penalty
// they cost.
TEST(RentRulesTest, TheLatePenaltyCountsWholeDaysPastTheDueTime) {
    const QDateTime due(QDate(2026, 3, 10), QTime(12, 0));
    // A rental counts as expired before it costs anything. At -23 hours the count is already 0, so
    // it is marked but free, while 53 hours make 2 whole days and cost 2 * 8000 = 16000.
    const struct {
        double hoursPastDue;
        int64_t days;
        bool expired;
        int64_t penalty;
    } cases[] = {
        {-53, -2, false, 0}, {-24, -1, false, 0}, {-23, 0, true, 0},    {0, 0, true, 0},
        {20, 0, true, 0},    {24, 1, true, 8000}, {53, 2, true, 16000}, {24 * 9 + 1, 9, true, 72000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hoursPastDue);
        const QDateTime now = due.addMSecs(qint64(c.hoursPastDue * 3600 * 1000));
        EXPECT_EQ(dayCount(due, now), c.days);
        EXPECT_EQ(isExpired(due, now), c.expired);
        EXPECT_EQ(penalty(dayCount(due, now)), c.penalty);
    }
}

TEST(RentRulesTest, EachPeriodHasItsPriceAndItsDueDate) {
    RentItemModel item;
    item.rentThreeDay = 30000;
    item.rentOneWeek = 80000;
    item.rentOneMonth = 1200000;
    const QDateTime start(QDate(2026, 3, 10), QTime(21, 30));
    for (const RentPeriod& p : periods()) {
        SCOPED_TRACE(p.days);
        EXPECT_TRUE(isPeriod(p.days));
        EXPECT_EQ(start.secsTo(dueDate(start, p.days)), p.days * 24 * 3600);
        // Seen from the start, the due date is a full period ahead, so the count is negative: -7
        // for seven days.
        EXPECT_EQ(dayCount(dueDate(start, p.days), start), -p.days);
    }
    EXPECT_EQ(priceFor(item, 3), 30000);
    EXPECT_EQ(priceFor(item, 7), 80000);
    EXPECT_EQ(priceFor(item, 30), 1200000);
    EXPECT_FALSE(isPeriod(14));
    EXPECT_EQ(priceFor(item, 14), std::nullopt);
}

}  // namespace rent_rules_test
