/*
 * Pins the order, names, labels and toString texts of AbsenseEnum, and checks that a stored name
 * is read back on an exact match only.
 */
#include "enum/absense_enum.h"

#include <gtest/gtest.h>

namespace absense_enum_test {

TEST(AbsenseEnumTest, NamesLabelsTextsAndOrder) {
    EXPECT_EQ(values<AbsenseEnum>(), (std::vector<AbsenseEnum>{AbsenseEnum::checkin, AbsenseEnum::checkout}));
    EXPECT_EQ(name(AbsenseEnum::checkin), "checkin");
    EXPECT_EQ(name(AbsenseEnum::checkout), "checkout");
    EXPECT_EQ(label(AbsenseEnum::checkin), "Present In");
    EXPECT_EQ(label(AbsenseEnum::checkout), "Present Out");
    EXPECT_EQ(toString(AbsenseEnum::checkout), "AbsenseEnum.checkout");
}

TEST(AbsenseEnumTest, ReadsTheStoredNameExactly) {
    EXPECT_EQ(absenseEnumFromName("checkin"), AbsenseEnum::checkin);
    EXPECT_EQ(absenseEnumFromName("checkout"), AbsenseEnum::checkout);
    // Another letter case, an inner blank, empty text and the toString form all give nullopt, so
    // toString output is not fit for storing.
    for (const char* other : {"CHECKIN", "check in", "", "AbsenseEnum.checkin"}) {
        EXPECT_EQ(absenseEnumFromName(other), std::nullopt) << other;
    }
}

}  // namespace absense_enum_test
