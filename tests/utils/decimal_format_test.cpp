#include "utils/decimal_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace decimal_format_test {

TEST(FixedDecimalsTest, RoundsHalfAwayFromZeroOnTheExactBinaryValue) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    const Case cases[] = {
        {0.0078125, 6, "0.007813"},  // exactly half: away from zero
        {-0.0078125, 6, "-0.007813"},
        {0.125, 2, "0.13"},
        {0.25, 1, "0.3"},
        {0.5, 0, "1"},
        {1.5, 0, "2"},
        {2.5, 0, "3"},  // not to even
        {-0.5, 0, "-1"},
        {2.675, 2, "2.67"},  // the double lies below 2.675
        {1.005, 2, "1.00"},
        {0.045, 2, "0.04"},
        {0.35, 1, "0.3"},
        {0.005, 2, "0.01"},        // the double lies above 0.005
        {999.9951, 2, "1000.00"},  // carry through every digit
        {9.5, 0, "10"},
        {0.1, 17, "0.10000000000000001"},
        {0.1, 20, "0.10000000000000000555"},
        {1234.5, 2, "1234.50"},
        {-1234567.891, 2, "-1234567.89"},
        {10.0, 6, "10.000000"},
        {0.0, 0, "0"},
        {0.0, 2, "0.00"},
        {-0.0, 2, "0.00"},
        {-0.001, 2, "0.00"},  // rounds to zero: no sign
        {-0.004999, 2, "0.00"},
        {-0.005000001, 2, "-0.01"},
        {3.0, -2, "3"},  // negative decimals count as 0
        {1e21, 2, "1000000000000000000000.00"},
        {9223372036854775808.0, 0, "9223372036854775808"},
        {123456789012345678.0, 1, "123456789012345680.0"},
        {5e-324, 6, "0.000000"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "NaN"},
        {std::numeric_limits<double>::infinity(), 2, "Infinity"},
        {-std::numeric_limits<double>::infinity(), 0, "-Infinity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixedDecimals(c.value, c.decimals).toStdString(), c.expected)
            << c.value << " at " << c.decimals;
    }
}

TEST(FixedDecimalsTest, LargestAndSmallestDoublesKeepEveryDigit) {
    const QString largest = fixedDecimals(std::numeric_limits<double>::max(), 0);
    EXPECT_EQ(largest.size(), 309);
    EXPECT_TRUE(
        largest.startsWith("179769313486231570814527423731704356798070567525844996598917476803157260780"));
    EXPECT_TRUE(largest.endsWith("4124858368"));

    // The smallest subnormal is 4.9406564584124654...e-324: its 324th decimal rounds up to 5.
    const QString smallest = fixedDecimals(std::numeric_limits<double>::denorm_min(), 324);
    EXPECT_EQ(smallest, "0." + QString(323, u'0') + "5");
}

// The exact expansion from glibc's printf (which prints every digit exactly when asked for
// enough), rounded half away from zero by hand.
std::string roundedFromExactExpansion(double value, int decimals) {
    std::vector<char> buffer(1500);
    std::snprintf(buffer.data(), buffer.size(), "%.1100f", std::fabs(value));
    std::string exact(buffer.data());
    const size_t point = exact.find('.');
    std::string digits = exact.substr(0, point) + exact.substr(point + 1, size_t(decimals));
    if (exact[point + 1 + size_t(decimals)] >= '5') {
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0)
            digits.insert(0, "1");
        else
            ++digits[i - 1];
    }
    std::string text = digits.substr(0, digits.size() - size_t(decimals));
    if (decimals > 0) text += "." + digits.substr(digits.size() - size_t(decimals));
    if (std::signbit(value) && text.find_first_not_of("0.") != std::string::npos) text.insert(0, "-");
    return text;
}

TEST(FixedDecimalsTest, AgreesWithTheExactDecimalExpansion) {
    std::mt19937_64 random(20240305);
    std::uniform_int_distribution<int> exponent(-40, 60);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> decimals(0, 12);
    for (int i = 0; i < 20000; ++i) {
        double value = mantissa(random) * std::pow(2.0, exponent(random));
        const int places = decimals(random);
        // Every few rounds take a value that sits on a decimal half, where rounding is decided.
        if (i % 4 == 0) value = (std::round(value * std::pow(10.0, places)) + 0.5) / std::pow(10.0, places);
        ASSERT_EQ(fixedDecimals(value, places).toStdString(), roundedFromExactExpansion(value, places))
            << std::hexfloat << value << " at " << places;
    }
}

// Cents are the digits fixedDecimals writes at 2, for amounts of every size: halves, negatives,
// values too small to round up and values past the range of exact cents.
TEST(CentavosTest, AreTheDigitsWrittenAtTwoDecimals) {
    const auto escritos = [](double value) {
        QString text = fixedDecimals(value, 2);
        text.remove(u'.');
        return text.toLongLong();
    };
    for (const double value : {0.0,
                               -0.0,
                               0.285,
                               1.15,
                               2.675,
                               1.005,
                               -1.005,
                               0.005,
                               -0.005,
                               0.0049999,
                               0.015,
                               1e-300,
                               -1e-300,
                               4.9e-324,
                               12345678.905,
                               9007199254740991.0,
                               9007199254740992.0,
                               1e17,
                               -1e17,
                               92233720368547.75})
        EXPECT_EQ(centavos(value), escritos(value)) << std::hexfloat << value;
    std::mt19937_64 random(20261216);
    std::uniform_int_distribution<int> exponent(-30, 56);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    for (int i = 0; i < 20000; ++i) {
        double value = mantissa(random) * std::pow(2.0, exponent(random));
        if (i % 3 == 0) value = (std::round(value * 100) + 0.5) / 100;  // on a half cent
        ASSERT_EQ(centavos(value), escritos(value)) << std::hexfloat << value;
    }
    EXPECT_EQ(centavos(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(centavos(std::numeric_limits<double>::infinity()), 0);
}
}  // namespace decimal_format_test
