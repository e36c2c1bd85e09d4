/*
 * Exercises the list of request notes against a database on the test server. The controller is a
 * single object for the whole process, so its list outlives a test. Notes written directly through
 * SupabaseHelper appear only after a refresh, while changes made through saveRequest,
 * renameRequest and removeRequest show up in the list without the test refreshing it.
 */
#include "controller/request_controller.h"

#include <functional>

#include "service/backend/supabase_helper.h"
#include "support/hosted_db_env.h"
#include "support/test_env.h"

namespace request_controller_test {

using kestrova::test::run;

// The hosted database of the test server, its notes those of a user "maria".
class RequestControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto server = kestrova::test::testPgServer();
        // Stands ahead of the lines that dereference server.
        KESTROVA_REQUIRE_PG_SERVER(server, "KESTROVA_TEST_PG_PORT");
        const QString database = kestrova::test::ownDatabase(*server);
        kestrova::test::useHostedDb(*server, database);
        SupabaseHelper::setCurrentUserProvider([] { return std::optional<QString>("maria"); });
    }
    // The provider is static and would outlive the fixture, so an empty one takes the place of
    // "maria" for whatever test comes next.
    void TearDown() override { SupabaseHelper::setCurrentUserProvider({}); }
};

TEST_F(RequestControllerTest, ListsTheHostedNotesAndRerunsOnlyOnRefresh) {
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
    // Compares the whole note, so the id chosen here, 42, must survive the trip to the database
    // and back.
    EXPECT_EQ(shown[0], note);

    // A listing that fails leaves the list in its error state with the client's message.
    kestrova::test::useInstallationSettings("[general]\nprofile=production\n");
    // The settings now lack the hosted database, but the list meets that only when it runs again.
    c.requests.refresh();
    EXPECT_THROW(run(c.requests.result()), HostedDbError);
    EXPECT_TRUE(c.requests.hasError());
    EXPECT_TRUE(c.requests.error().startsWith("La base de datos alojada no está configurada"))
        << c.requests.error().toStdString();
}

TEST_F(RequestControllerTest, ChangesToANoteGiveTheirOutcomeAndRefreshTheList) {
    RequestController& c = requestController();
    using R = CambioDeSolicitud::Resultado;
    // The process's database may hold the notes of an earlier test.
    for (const RequestModel& earlier : run(SupabaseHelper().getRequests()))
        run(SupabaseHelper().removeRequest(earlier.id));

    // No id means a new note. The outcome is not asked for the id it got, so the test takes it
    // from the list.
    EXPECT_EQ(run(saveRequest(std::nullopt, "{}", "Draf")).resultado, R::hecho);
    std::vector<RequestModel> shown = run(c.requests.result());
    ASSERT_EQ(shown.size(), 1u);
    const int64_t id = shown[0].id;

    // The cases share one note and build on each other, so their order matters. The first two
    // leave the title unset because none was stored yet; the last expects "Pedido de café" because
    // the case before it stored that. The length limit is met from both sides: kMaxTituloSolicitud
    // characters pass, one more is refused.
    struct Case {
        const char* name;
        std::function<QCoro::Task<CambioDeSolicitud>()> change;
        R expected;
        std::optional<QString> title;  // the stored title afterwards
    } cases[] = {
        {"a blank title", [id] { return renameRequest(id, "  "); }, R::sinTitulo, std::nullopt},
        {"a title one character too long",
         [id] { return renameRequest(id, QString(kMaxTituloSolicitud + 1, u'a')); }, R::tituloLargo,
         std::nullopt},
        {"a title of the longest length",
         [id] { return renameRequest(id, QString(kMaxTituloSolicitud, u'a')); }, R::hecho,
         QString(kMaxTituloSolicitud, u'a')},
        {"a title", [id] { return renameRequest(id, "Pedido de café"); }, R::hecho, "Pedido de café"},
        {"a note that is not stored", [] { return renameRequest(99, "Otro"); }, R::fallido, "Pedido de café"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const CambioDeSolicitud r = run(k.change());
        EXPECT_EQ(r.resultado, k.expected);
        // Every refusal says why.
        EXPECT_EQ(r.detalle.isEmpty(), k.expected == R::hecho) << r.detalle.toStdString();
        // Read after refusals too, to see that they left the stored title alone.
        shown = run(c.requests.result());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, k.title);
    }

    // With an id the same note is overwritten, so the list still holds one entry.
    EXPECT_EQ(run(saveRequest(id, R"({"type":"doc","content":[]})", "Hold")).resultado, R::hecho);
    shown = run(c.requests.result());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].status, "Hold");
    EXPECT_EQ(run(removeRequest(id)).resultado, R::hecho);
    EXPECT_TRUE(run(c.requests.result()).empty());
}

}  // namespace request_controller_test
