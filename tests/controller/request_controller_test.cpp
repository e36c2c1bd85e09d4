#include "controller/request_controller.h"

#include "service/supabase_helper.h"
#include "support/hosted_db_env.h"
#include "support/test_env.h"

namespace request_controller_test {

using kestrova::test::run;

TEST(RequestControllerTest, ListsTheHostedNotesAndRerunsOnlyOnRefresh) {
    const auto server = kestrova::test::testPgServer();
    KESTROVA_REQUIRE_PG_SERVER(server, "KESTROVA_TEST_PG_PORT");
    const QString database = kestrova::test::ownDatabase(*server);
    kestrova::test::useHostedDb(*server, database);
    SupabaseHelper::setCurrentUserProvider([] { return std::optional<QString>("maria"); });

    RequestController& c = requestController();
    EXPECT_EQ(&c, &requestController());
    EXPECT_TRUE(run(c.requests.result()).empty());

    RequestModel note;
    note.id = 42;
    note.note = "{}";
    note.status = "Draf";
    run(SupabaseHelper().addRequest(note.toJson()));
    EXPECT_TRUE(run(c.requests.result()).empty());  // nothing re-runs it but a refresh
    c.requests.refresh();
    const auto shown = run(c.requests.result());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], note);

    // A listing that fails leaves the list in its error state with the client's message.
    kestrova::test::useInstallationSettings("[general]\nprofile=production\n");
    c.requests.refresh();
    EXPECT_THROW(run(c.requests.result()), HostedDbError);
    EXPECT_TRUE(c.requests.hasError());
    EXPECT_TRUE(c.requests.error().startsWith("La base de datos alojada no está configurada"))
        << c.requests.error().toStdString();
    SupabaseHelper::setCurrentUserProvider({});
}

}  // namespace request_controller_test
