/*
 * Reads the computed values of a ReportController over stored sales and checks when they run
 * again. Tests store sales with storeSale, then read values through current, which starts a value
 * waiting for its first read, or settled, which forces a new run. Replacing the dates in
 * rangoFechas reruns the values built on that range, while today's list waits for a refresh. Two
 * tests close the database handle first, so that the rerun fails and the failure must end up in
 * the value itself.
 */
#include "model/venta_model.h"

#include "controller/report_controller.h"
#include "service/fiscal/estado_documento.h"
#include "support/db_fixture.h"

namespace report_controller_test {

using kestrova::test::run;

// Each sale has a total of 1.0, which the summaries below give as 100: one sale makes
// ResumenVentas{1, 100, 0, 0} and two make {2, 200, 0, 0}.
int64_t storeSale(QDateTime fecha) {
    VentaModel v;
    v.fechaCreacion = std::move(fecha);
    v.precioTotal = 1.0;
    v.estado = almacenado(EstadoDocumento::autorizada);
    return *run(Database().agregarVenta(v)).id;
}

// The value once the newest run has ended, read without taking it out of the computed value.
template <typename T>
T settled(Computed<T>& computed) {
    // The refresh has to come before the wait, or a value that was already settled would be
    // returned from its earlier run.
    computed.refresh();
    EXPECT_TRUE(kestrova::test::spinUntil([&] { return !computed.isLoading(); }));
    // Throwing ends the test with the query's own message instead of handing on a value.
    if (computed.hasError()) throw std::runtime_error(computed.error().toStdString());
    return *computed.value();
}

// Unlike settled, this asks for no new run: a value that nothing has invalidated comes back as it
// stands, which lets a test see that a list was not read again.
template <typename T>
T current(Computed<T>& computed) {
    // A value that starts on its first read is started by this read; its failure is told below.
    try {
        kestrova::test::run(computed.result());
    } catch (...) {
    }
    EXPECT_TRUE(kestrova::test::spinUntil([&] { return !computed.isLoading(); }));
    if (computed.hasError()) throw std::runtime_error(computed.error().toStdString());
    return *computed.value();
}

// Keeps the order of the sales, so comparing ids checks the sorting as well as the membership.
std::vector<int64_t> ids(const std::vector<VentaModel>& ventas) {
    std::vector<int64_t> out;
    for (const auto& v : ventas) out.push_back(*v.id);
    return out;
}

class ReportControllerTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&VentaModel::schema()}; }
};

TEST_F(ReportControllerTest, StartsOnTheLast31DaysUpToItsCreation) {
    // The constructor takes the end of the range from the clock, so the test can only pin it
    // between two readings of its own.
    const QDateTime before = QDateTime::currentDateTime();
    ReportController controller;
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_EQ(controller.rangoFechas.size(), 2u);
    const QDateTime start = controller.rangoFechas.at(0), end = controller.rangoFechas.at(1);
    EXPECT_LE(before, end);
    EXPECT_LE(end, after);
    // 31 days of 86400 seconds are 2678400.
    EXPECT_EQ(start.secsTo(end), 2678400);
    EXPECT_TRUE(controller.reporte.isLoading());
}

TEST_F(ReportControllerTest, ChangingTheRangeRerunsOnlyTheRangeValues) {
    const QDateTime now = QDateTime::currentDateTime();
    // Sixty days back lies outside the starting 31-day range and inside the 90-day one set below.
    const int64_t old = storeSale(now.addDays(-60));
    const int64_t today = storeSale(now);
    ReportController controller;
    EXPECT_EQ(ids(current(controller.reporte)), std::vector<int64_t>{today});
    EXPECT_EQ(ids(current(controller.reporteHoy)), std::vector<int64_t>{today});
    EXPECT_TRUE(current(controller.reporteAyer).empty());
    EXPECT_EQ(current(controller.reporetIngresos).size(), 1u);

    // Stored after the first reads, so only a value that runs again can show it.
    const int64_t late = storeSale(now);
    // Today's two sales carry exactly the date used as the end, so the end must count as part of
    // the range.
    controller.rangoFechas.replaceAll({now.addDays(-90), now});
    EXPECT_EQ(ids(current(controller.reporte)), (std::vector<int64_t>{old, today, late}));
    const auto dias = current(controller.reporetIngresos);
    ASSERT_EQ(dias.size(), 2u);
    // There is one entry per day with sales, oldest first: the sale of 60 days ago stands alone in
    // the first, today's two share the second.
    EXPECT_EQ(ids(dias[1].ventas), (std::vector<int64_t>{today, late}));
    // Today's sales are read again only when refreshed.
    EXPECT_EQ(ids(current(controller.reporteHoy)), std::vector<int64_t>{today});
    EXPECT_EQ(ids(settled(controller.reporteHoy)), (std::vector<int64_t>{today, late}));
}

TEST_F(ReportControllerTest, AFailedQueryBecomesTheValuesErrorState) {
    ReportController controller;
    // A first good run starts the list, so that the later change of range makes it run again, this
    // time on the closed handle.
    current(controller.reporte);
    onStorageNow([](DbHandle& h) { h.close(false); });
    controller.rangoFechas.replaceAll(
        {QDateTime::currentDateTime().addDays(-1), QDateTime::currentDateTime()});
    // Read directly, because current would turn the DatabaseError into a runtime_error.
    EXPECT_THROW(run(controller.reporte.result()), DatabaseError);
    EXPECT_TRUE(controller.reporte.hasError());
}

TEST_F(ReportControllerTest, TheFiguresFollowTheRangeAndCarryTheirError) {
    const QDateTime now = QDateTime::currentDateTime();
    storeSale(now.addDays(-60));
    storeSale(now);
    ReportController controller;
    EXPECT_EQ(current(controller.resumen), (ResumenVentas{1, 100, 0, 0}));
    EXPECT_EQ(current(controller.resumenHoy), (ResumenVentas{1, 100, 0, 0}));
    controller.rangoFechas.replaceAll({now.addDays(-90), now});
    EXPECT_EQ(current(controller.resumen), (ResumenVentas{2, 200, 0, 0}));
    EXPECT_EQ(current(controller.resumenPorDia).size(), 2u);

    onStorageNow([](DbHandle& h) { h.close(false); });
    controller.rangoFechas.replaceAll({now.addDays(-1), now});
    EXPECT_THROW(run(controller.resumen.result()), DatabaseError);
    EXPECT_TRUE(controller.resumen.hasError());
    EXPECT_THROW(run(controller.resumenPorDia.result()), DatabaseError);
}

TEST_F(ReportControllerTest, TheWholeRecordListsAreReadOnlyOnceSomethingReadsThem) {
    const QDateTime now = QDateTime::currentDateTime();
    const int64_t today = storeSale(now);
    ReportController controller;
    // The figures come in; the lists, that nobody has read, run nothing, not even on a new window.
    EXPECT_EQ(current(controller.resumen), (ResumenVentas{1, 100, 0, 0}));
    // Two days back still holds just today's sale, so the figures stay the same although the range
    // is new.
    controller.rangoFechas.replaceAll({now.addDays(-2), now});
    EXPECT_EQ(current(controller.resumen), (ResumenVentas{1, 100, 0, 0}));
    EXPECT_TRUE(controller.reporte.isLoading());
    EXPECT_FALSE(controller.reporte.hasValue());
    EXPECT_FALSE(controller.reporetIngresos.hasValue());
    // Read once, a list follows the window as before.
    EXPECT_EQ(ids(current(controller.reporte)), std::vector<int64_t>{today});
    const int64_t another = storeSale(now);
    controller.rangoFechas.replaceAll({now.addDays(-3), now});
    EXPECT_EQ(ids(current(controller.reporte)), (std::vector<int64_t>{today, another}));
}

}  // namespace report_controller_test
