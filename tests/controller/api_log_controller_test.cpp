/*
 * Checks that the apiLogs list changes only when refreshed, not when an answer is stored, and that
 * a failed read ends in its error state. Answers go straight to the database, and current() waits
 * out the running read before looking at the value.
 */
#include "model/respuesta_model.h"

#include "controller/api_log_controller.h"
#include "support/db_fixture.h"

namespace api_log_controller_test {

using kestrova::test::run;

RespuestaModel respuesta(const char* status) {
    RespuestaModel r;
    r.fecha = QDateTime::currentDateTime();
    r.statusCode = QString::fromLatin1(status);
    return r;
}

// The value once the newest run has ended, read without taking it out of the computed value.
std::vector<RespuestaModel> current(Computed<std::vector<RespuestaModel>>& computed) {
    // Expectations, because a fatal assertion cannot be used in a function that returns a value;
    // after a failure the caller gets an empty list.
    EXPECT_TRUE(kestrova::test::spinUntil([&] { return !computed.isLoading(); }));
    EXPECT_FALSE(computed.hasError());
    return computed.value().value_or(std::vector<RespuestaModel>{});
}

class ApiLogControllerTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&RespuestaModel::schema()}; }
};

TEST_F(ApiLogControllerTest, StoredAnswersShowOnlyAfterARefresh) {
    ApiLogController controller;
    EXPECT_TRUE(controller.apiLogs.isLoading());
    EXPECT_TRUE(current(controller.apiLogs).empty());
    run(Database().crearRepuesta(respuesta("400")));
    controller.apiLogs.refresh();
    EXPECT_EQ(current(controller.apiLogs).size(), 1u);

    run(Database().crearRepuesta(respuesta("500")));
    // Checked before current() waits, so a read started by the storing would show here.
    EXPECT_FALSE(controller.apiLogs.isLoading());
    EXPECT_EQ(current(controller.apiLogs).size(), 1u);  // storing refreshes nothing

    controller.apiLogs.refresh();
    const auto logs = current(controller.apiLogs);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].statusCode, std::optional<QString>("400"));
    EXPECT_EQ(logs[1].statusCode, std::optional<QString>("500"));
}

TEST_F(ApiLogControllerTest, AFailedReadBecomesTheErrorState) {
    ApiLogController controller;
    // Lets the first read finish while the database is open, so the failure below belongs to the
    // refresh.
    current(controller.apiLogs);
    onStorageNow([](DbHandle& h) { h.close(false); });
    controller.apiLogs.refresh();
    EXPECT_THROW(run(controller.apiLogs.result()), DatabaseError);
    EXPECT_TRUE(controller.apiLogs.hasError());
}

}  // namespace api_log_controller_test
