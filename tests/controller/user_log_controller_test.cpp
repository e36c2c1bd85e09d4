/*
 * Checks that the user log list runs again when the shared name search changes, with two users
 * stored and each logged in once.
 */
#include "controller/user_log_controller.h"

#include "controller/controller_fixture.h"

namespace user_log_controller_test {

using kestrova::test::run;

class UserLogControllerTest : public ControllerFixture {};

TEST_F(UserLogControllerTest, TheLogsFollowTheNameSearch) {
    for (const auto& u : {usuario(1, "Ana"), usuario(2, "Beto")}) {
        ASSERT_TRUE(run(Database().registrarUsuarioConClave(u)));
        AuthModel s;
        s.user.set(u);
        run(Database().loginUser(s));
    }
    UserLogController& c = userLogController();
    c.userLogs.refresh();
    EXPECT_EQ(run(c.userLogs.result()).size(), 2u);
    // Lower-case "an" is found in "Ana" but not in "Beto", leaving one log.
    c.busqueda.set(QString("an"));
    const auto logs = run(c.userLogs.result());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].user.value->nombre, "Ana");
}

}  // namespace user_log_controller_test
