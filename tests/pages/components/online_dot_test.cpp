/*
 * Checks that the dot's state, property, tooltip and colour all follow the shared online flag in
 * both directions.
 */
#include "pages/components/online_dot.h"

#include <gtest/gtest.h>

#include "pages/components/tone.h"
#include "utils/online_flag.h"

namespace online_dot_test {

TEST(OnlineDotTest, FollowsTheOnlineFlagBothWays) {
    // The flag is shared and outlives the dot, so it is given a known value before the dot is
    // built.
    isDeviceConnected().set(false);
    OnlineDot dot;
    const auto shows = [&dot](bool online) {
        EXPECT_EQ(dot.showsOnline(), online);
        EXPECT_EQ(dot.property("online").toBool(), online);
        EXPECT_EQ(dot.toolTip(), online ? QStringLiteral("Online") : QStringLiteral("Offline"));
        EXPECT_TRUE(dot.styleSheet().contains(toneColor(online ? Tone::success : Tone::neutral).name()))
            << dot.styleSheet().toStdString();
    };
    shows(false);
    isDeviceConnected().set(true);
    shows(true);
    isDeviceConnected().set(false);
    shows(false);
}

}  // namespace online_dot_test
