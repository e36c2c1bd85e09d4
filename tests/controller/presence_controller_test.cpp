/*
 * Checks that the presence list shows the records inside the controller's date window and follows
 * that window when it changes.
 */
#include "controller/presence_controller.h"

#include "enum/absense_enum.h"
#include "support/back_office_db.h"

namespace presence_controller_test {

using kestrova::test::run;

PresenceModel presence(int64_t id, QDateTime createdAt) {
    PresenceModel p;
    p.id = id;
    p.user = 1;
    p.status = name(AbsenseEnum::checkin);
    p.createdAt = createdAt;
    return p;
}

class PresenceControllerTest : public BackOfficeDbTest {};

TEST_F(PresenceControllerTest, StartsOnTheLast31DaysAndFollowsItsWindow) {
    const QDateTime now = QDateTime::currentDateTime();
    PresenceController& c = presenceController();
    ASSERT_EQ(c.dateRange.size(), 2u);
    // 31 days of 86400 seconds each make 2678400.
    EXPECT_EQ(c.dateRange.at(0).secsTo(c.dateRange.at(1)), 2678400);
    EXPECT_LE(std::abs(c.dateRange.at(1).secsTo(now)), 60);
    EXPECT_TRUE(run(c.presences.result()).empty());

    // Forty days ago lies outside the starting window, so only the record made now may show after
    // the refresh.
    run(Database().addPresense(presence(1, now.addDays(-40))));
    run(Database().addPresense(presence(2, now)));
    c.presences.refresh();
    auto shown = run(c.presences.result());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, 2);

    // Replacing the window needs no refresh, and a window whose two ends are equal must still find
    // the record made at that instant.
    c.dateRange.replaceAll({now.addDays(-40), now.addDays(-40)});
    shown = run(c.presences.result());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, 1);
}

}  // namespace presence_controller_test
