/*
 * Checks ItmbsEnum against one table, in both directions: from each value to its label, code, rate
 * and name, and from rate and code back to the value.
 */
#include "enum/itmbs_enum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace itmbs_enum_test {

TEST(ItmbsEnumTest, TableInOrder) {
    struct Row {
        ItmbsEnum value;
        const char* label;
        const char* code;
        double rate;
        const char* name;
    };
    const Row rows[] = {
        {ItmbsEnum::itbms0, "0%", "00", 0.0, "ItmbsEnum.itbms0"},
        {ItmbsEnum::itbms7, "7%", "01", 0.07, "ItmbsEnum.itbms7"},
        {ItmbsEnum::itbms10, "10%", "02", 0.1, "ItmbsEnum.itbms10"},
        {ItmbsEnum::itbms15, "15%", "03", 0.15, "ItmbsEnum.itbms15"},
    };
    // Has to hold before the loop uses one index for both lists; an added enumerator stops the
    // test here.
    ASSERT_EQ(values<ItmbsEnum>().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(values<ItmbsEnum>()[i], row.value);
        EXPECT_EQ(label(row.value), row.label);
        EXPECT_EQ(code(row.value), row.code);
        EXPECT_EQ(rate(row.value), row.rate);
        EXPECT_EQ(toString(row.value), row.name);
        EXPECT_EQ(itmbsFromRate(row.rate), row.value);
        EXPECT_EQ(itmbsFromCode(row.code), row.value);
    }
}

TEST(ItmbsEnumTest, LookupsMatchExactlyOrGiveNone) {
    // Negative zero equals zero in floating point, so it finds the 0% entry.
    EXPECT_EQ(itmbsFromRate(-0.0), ItmbsEnum::itbms0);
    // The nearest double above 0.07 already fails, so there is no tolerance. NaN equals nothing,
    // not even itself.
    for (double other : {std::nextafter(0.07, 1.0), 7.0, 0.3, std::nan("")}) {
        EXPECT_EQ(itmbsFromRate(other), std::nullopt) << other;
    }
    for (const char* other : {"1", "04", "", "7%"}) {
        EXPECT_EQ(itmbsFromCode(other), std::nullopt) << other;
    }
}

}  // namespace itmbs_enum_test
