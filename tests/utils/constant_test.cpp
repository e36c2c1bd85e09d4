#include "utils/constant.h"

#include <gtest/gtest.h>

#include <cmath>

namespace constant_test {

TEST(CurrencyTest, FormatsDollarsWithGroupingAndTwoDecimals) {
    struct Case {
        double amount;
        const char* expected;
    };
    const Case cases[] = {
        {0.0, "$0.00"},
        {1234.5, "$1,234.50"},
        {-3.0, "-$3.00"},
        {-1234.5, "-$1,234.50"},
        {999.0, "$999.00"},
        {1000.0, "$1,000.00"},
        {1234567.891, "$1,234,567.89"},
        {999999.995, "$999,999.99"},    // the double lies below the half
        {999999.996, "$1,000,000.00"},  // the carry adds a group
        {0.125, "$0.13"},
        {-0.001, "$0.00"},  // rounds to zero: no sign
        {-0.0, "$0.00"},
        {32.1, "$32.10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(currency().format(c.amount), QString::fromUtf8(c.expected)) << c.amount;
    EXPECT_EQ(&currency(), &currency());
}

struct Venta {
    double precioTotal;
};

TEST(SumReportTest, SumsInListOrderWithoutRounding) {
    EXPECT_EQ(sumReport(std::vector<Venta>{}), 0.0);

    const double sum = sumReport(std::vector<Venta>{{10.1}, {20.2}});
    EXPECT_EQ(sum, 10.1 + 20.2);
    EXPECT_NE(sum, 30.3);  // the double sum, not a money value

    // In list order: 1e16 + 1 is lost before -1e16 comes.
    EXPECT_EQ(sumReport(std::vector<Venta>{{1e16}, {1.0}, {-1e16}}), 0.0);
    EXPECT_EQ(sumReport(std::vector<Venta>{{1e16}, {-1e16}, {1.0}}), 1.0);
}

}  // namespace constant_test
