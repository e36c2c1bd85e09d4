#include "pages/components/database_upgrade_progress.h"

#include <gtest/gtest.h>

#include <QProgressBar>

namespace database_upgrade_progress_test {

// A restore of minutes moves by tenths of a percent: the figure shown says them, the whole percent
// stays what percent() tells, and what lies outside 0 to 100 is held at its end.
TEST(DatabaseUpgradeProgressTest, ShowsTheFigureToATenthWithinItsEnds) {
    const struct {
        double told;
        const char* shown;
        int percent;
    } casos[] = {
        {0, "0 %", 0},         {0.1, "0.1 %", 0},   {12.3, "12.3 %", 12},
        {12.34, "12.3 %", 12}, {12.0, "12 %", 12},  {99.9, "99.9 %", 99},
        {100, "100 %", 100},   {140, "100 %", 100}, {-5, "0 %", 0},
    };
    DatabaseUpgradeProgress progress;
    const auto* bar = progress.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.told);
        progress.setPercent(c.told);
        EXPECT_EQ(bar->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(progress.percent(), c.percent);
    }
}

}  // namespace database_upgrade_progress_test
