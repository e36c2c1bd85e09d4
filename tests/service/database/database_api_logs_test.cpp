/*
 * Checks how RespuestaModel records pass through crearRepuesta and come back from obtenerApiLogs,
 * in ascending id order and with absent values kept apart from empty ones. It also covers a write
 * that cannot be stored: the caller's task still completes normally, so the failure can be seen
 * only in the log.
 */
#include "model/respuesta_model.h"

#include <QTimeZone>

#include "support/db_fixture.h"
#include "utils/logger.h"

namespace database_api_logs_test {

using kestrova::test::run;

RespuestaModel respuesta(const char* status, std::optional<QStringList> errors) {
    RespuestaModel r;
    // The odd 123 ms and the explicit UTC zone make the later comparison of fecha fail if storage
    // drops milliseconds or shifts the time.
    r.fecha = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), QTimeZone::utc());
    r.statusCode = QString::fromLatin1(status);
    r.message = QString::fromUtf8("Datos inválidos");
    r.errors = std::move(errors);
    return r;
}

class DatabaseApiLogsTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&RespuestaModel::schema()}; }
};

TEST_F(DatabaseApiLogsTest, NoAnswersGiveAnEmptyList) {
    EXPECT_TRUE(run(Database().obtenerApiLogs()).empty());
}

TEST_F(DatabaseApiLogsTest, AnswersComeBackOldestFirstWithWhatWasStored) {
    run(Database().crearRepuesta(respuesta("400", std::nullopt)));
    run(Database().crearRepuesta(respuesta("422", QStringList{})));
    RespuestaModel third = respuesta("500", QStringList{"campo dRuc", QString::fromUtf8("código ñ")});
    third.idVenta = 44;
    run(Database().crearRepuesta(third));

    const auto logs = run(Database().obtenerApiLogs());
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_LT(logs[0].id, logs[1].id);
    EXPECT_LT(logs[1].id, logs[2].id);
    EXPECT_EQ(logs[0].statusCode, std::optional<QString>("400"));
    EXPECT_EQ(logs[0].errors, std::nullopt);                               // none stays none
    EXPECT_EQ(logs[1].errors, std::optional<QStringList>(QStringList{}));  // an empty list stays a list
    EXPECT_EQ(logs[0].idVenta, std::nullopt);
    EXPECT_EQ(logs[2].idVenta, std::optional<int64_t>(44));
    EXPECT_EQ(logs[2].errors, third.errors);
    EXPECT_EQ(logs[2].fecha, third.fecha);
    EXPECT_EQ(logs[2].message, std::optional<QString>(QString::fromUtf8("Datos inválidos")));
}

TEST_F(DatabaseApiLogsTest, AnAnswerWithoutFechaIsNotStoredAndTheFailureIsLogged) {
    std::vector<LogRecord> severe;
    // The lambda writes to a local vector by reference, so it must be unsubscribed before the test
    // returns.
    const int sub = Logger::subscribe([&](const LogRecord& r) {
        if (r.level == LogLevel::SEVERE) severe.push_back(r);
    });
    RespuestaModel sinFecha;
    sinFecha.statusCode = "400";
    run(Database().crearRepuesta(sinFecha));  // completes: nobody waits for this write
    EXPECT_TRUE(run(Database().obtenerApiLogs()).empty());
    // The log record may arrive after the task has completed, so the test waits for it before
    // counting.
    kestrova::test::spinUntil([&] { return !severe.empty(); });
    Logger::unsubscribe(sub);
    ASSERT_EQ(severe.size(), 1u);
    EXPECT_TRUE(severe[0].message.contains("crearRepuesta"));
}

}  // namespace database_api_logs_test
