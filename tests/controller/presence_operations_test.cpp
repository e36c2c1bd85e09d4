/*
 * Checks the recording of a presence: complete input is stored with the current time and appears
 * in the shared controller's list, while incomplete input or a refused write stores nothing. The
 * cases build on one database, so the expected number of records grows with every success.
 */
#include "controller/presence_operations.h"

#include "controller/presence_controller.h"
#include "support/back_office_db.h"

namespace presence_operations_test {

using kestrova::test::run;
using Resultado = RecordWrite::Resultado;

class PresenceOperationsTest : public BackOfficeDbTest {
  protected:
    void SetUp() override {
        BackOfficeDbTest::SetUp();
        const QDateTime now = QDateTime::currentDateTime();
        // The window reaches from yesterday to tomorrow so that records made during the test fall
        // inside it; otherwise the list could not be compared with the stored count.
        presenceController().dateRange.replaceAll({now.addDays(-1), now.addDays(1)});
    }
    // Reads the collection directly, past the controller and its window, so the write is checked
    // on its own.
    static std::vector<PresenceModel> stored() {
        return onStorageNow([](DbHandle& h) { return presenceModels(h).findAll(); });
    }
};

TEST_F(PresenceOperationsTest, ARecordNeedsAUserAndAStatusAndIsMadeNow) {
    struct Case {
        const char* what;
        PresenceInput input;
        bool refused;
        Resultado expected;
    };
    const Case cases[] = {
        {"a check-in", {2, AbsenseEnum::checkin, "Telat karena macet"}, false, Resultado::hecho},
        {"a second one of the same user", {2, AbsenseEnum::checkout, ""}, false, Resultado::hecho},
        {"no status", {2, std::nullopt, ""}, false, Resultado::invalido},
        {"nobody chosen", {std::nullopt, AbsenseEnum::checkin, ""}, false, Resultado::invalido},
        {"the database refuses", {2, AbsenseEnum::checkin, ""}, true, Resultado::fallido},
    };
    size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing in the loop lifts the refusal again, so this case has to stand last.
        if (c.refused) refuseWrites("PresenceModel");
        const QDateTime before = QDateTime::currentDateTime();
        const PresenceRecording outcome = run(recordPresence(c.input));
        EXPECT_EQ(outcome.resultado, c.expected);
        // This check covers the status alone: with nobody chosen it reports no error, although
        // recording that input is invalid.
        EXPECT_EQ(presenceStatusError(c.input).has_value(), !c.input.status);
        if (c.refused) {
            EXPECT_TRUE(outcome.detalle.contains("disk full")) << outcome.detalle.toStdString();
        }
        if (c.expected == Resultado::hecho) ++count;
        const std::vector<PresenceModel> all = stored();
        ASSERT_EQ(all.size(), count);
        if (c.expected != Resultado::hecho) continue;
        EXPECT_EQ(all.back().id, outcome.registro.id);
        EXPECT_EQ(all.back().user, 2);
        EXPECT_EQ(all.back().status, name(*c.input.status));
        EXPECT_EQ(all.back().note, c.input.note);
        // The operation sets the time itself; two seconds are allowed for the call.
        EXPECT_LE(std::abs(before.secsTo(outcome.registro.createdAt)), 2);
        EXPECT_EQ(run(presenceController().presences.result()).size(), count);
    }
}

}  // namespace presence_operations_test
