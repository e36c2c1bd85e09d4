// The model first: its JSON conversions must come before the schema mechanism.
#include "model/venta_model.h"

#include <sqlite3.h>

#include "support/db_fixture.h"

namespace {

using kestrova::test::run;

// Days are cut in local time. The first date is a midnight and the second a noon, so a report that
// took the second as an exact limit would lose that afternoon's sales.
const QDateTime kReporteDia1(QDate(2025, 3, 10), QTime(0, 0), Qt::LocalTime);
const QDateTime kReporteDia2(QDate(2025, 3, 11), QTime(12, 0), Qt::LocalTime);

// Without a tipo the document counts as an invoice; a credit note has to be asked for by its type.
// Returns the id given to the stored sale.
int64_t guardarVentaDeReporte(QDateTime fecha, double total, int64_t estado = VentaModel::kEstadoAutorizada,
                              std::optional<QString> tipo = std::nullopt) {
    VentaModel v;
    v.fechaCreacion = std::move(fecha);
    v.precioTotal = total;
    v.estado = estado;
    v.tipoDocumento = std::move(tipo);
    return *run(Database().agregarVenta(v)).id;
}

// One of each kind over two days, and neighbours just outside them:
// day 1: invoices 10.99 and 5.50, an offline one 1.01, a refused 100, a cancelled 200, a credit note 2.25;
// day 2: an invoice 0.10 + 0.20 (float sums would drift), a cancelled credit note 50.
void guardarFixtureDeReporte() {
    guardarVentaDeReporte(kReporteDia1.addMSecs(-1), 1000);  // 23:59:59.999 the day before
    guardarVentaDeReporte(kReporteDia1, 10.99);              // the first instant of the day
    guardarVentaDeReporte(kReporteDia1.addSecs(3600), 100, VentaModel::kEstadoRechazada);
    guardarVentaDeReporte(kReporteDia1.addSecs(7200), 2.25, VentaModel::kEstadoAutorizada,
                          VentaModel::kTipoNotaCredito);
    // This sale of day 2 is stored before several of day 1, so the order of storage differs from
    // that of the dates and can't pass for it in the reports.
    guardarVentaDeReporte(kReporteDia2, 0.10);
    guardarVentaDeReporte(kReporteDia1.addSecs(9000), 200, VentaModel::kEstadoAnulada);
    guardarVentaDeReporte(kReporteDia1.addSecs(86399).addMSecs(999), 5.50);  // the last millisecond
    guardarVentaDeReporte(kReporteDia1.addSecs(10000), 1.01, VentaModel::kEstadoPendiente);
    guardarVentaDeReporte(kReporteDia2.addSecs(60), 0.20);
    guardarVentaDeReporte(kReporteDia2.addSecs(120), 50, VentaModel::kEstadoAnulada,
                          VentaModel::kTipoNotaCredito);
    // Midnight of the 12th is the first instant outside the window. Its 3000, like the 1000 just
    // before day 1, is large enough to stand out in a wrong total.
    guardarVentaDeReporte(QDateTime(QDate(2025, 3, 12), QTime(0, 0), Qt::LocalTime), 3000);  // the day after
}

}  // namespace

class DatabaseReportTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&VentaModel::schema()}; }
};

TEST_F(DatabaseReportTest, FiguresLeaveOutRefusedAndCancelledAndKeepCreditNotesApart) {
    guardarFixtureDeReporte();
    // The expected figures are the number of invoices, their sum in cents, the number of credit
    // notes and their sum in cents. For both days that is 1099 + 550 + 101 + 10 + 20 = 1780 over
    // five invoices, and one note of 225.
    struct Caso {
        const char* nombre;
        QDateTime inicio, fin;
        ResumenVentas esperado;
    };
    // The window's ends carry times; whole days are taken.
    const std::vector<Caso> casos{
        {"both days", kReporteDia1.addSecs(50000), kReporteDia2.addSecs(-3600), {5, 1780, 1, 225}},
        {"first day", kReporteDia1.addSecs(86000), kReporteDia1.addSecs(86000), {3, 1750, 1, 225}},
        {"second day", kReporteDia2, kReporteDia2, {2, 30, 0, 0}},
        {"a day with nothing", kReporteDia1.addDays(-5), kReporteDia1.addDays(-5), {0, 0, 0, 0}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The end of the window goes first and the start second. Taken to the second, the first
        // case would run from 13:53:20 on day 1 to 11:00 on day 2 and miss the sale at midnight
        // and those at noon.
        const ResumenVentas r = run(Database().resumenVentas(c.fin, c.inicio));
        EXPECT_EQ(r, c.esperado);
    }
    const ResumenVentas ambos = run(Database().resumenVentas(kReporteDia2, kReporteDia1));
    // Credit notes are subtracted only here: 1780 - 225 = 1555 cents, or 15.55.
    EXPECT_EQ(ambos.netoCentavos(), 1555);
    EXPECT_DOUBLE_EQ(ambos.neto(), 15.55);
}

TEST_F(DatabaseReportTest, DaysComeInTheOrderOfTheirFirstSale) {
    guardarFixtureDeReporte();
    const auto dias = run(Database().resumenPorDia(kReporteDia2, kReporteDia1));
    // Day 1 holds 1099 + 550 + 101 = 1750 cents and day 2 holds 10 + 20 = 30. The cancelled credit
    // note of 50 doesn't show on day 2.
    const std::vector<ResumenDelDia> esperado{{kReporteDia1.date(), {3, 1750, 1, 225}},
                                              {kReporteDia2.date(), {2, 30, 0, 0}}};
    EXPECT_EQ(dias, esperado);
    // A day whose only documents are cancelled or refused is no sales day.
    guardarVentaDeReporte(kReporteDia1.addDays(-3), 9, VentaModel::kEstadoAnulada);
    // Two documents exist on that day, yet the list must come back empty instead of with an entry
    // of zeros.
    guardarVentaDeReporte(kReporteDia1.addDays(-3), 8, VentaModel::kEstadoRechazada);
    EXPECT_EQ(run(Database().resumenPorDia(kReporteDia1.addDays(-3), kReporteDia1.addDays(-3))).size(), 0u);
}

TEST_F(DatabaseReportTest, ADatabaseFromBeforeTheDateIndexIsUpgradedAtOpeningAndReportsTheSame) {
    // The sales table as older versions left it: no tipoDocumento column, no date index.
    rawExec(
        "CREATE TABLE \"VentaModel\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"cliente\" INTEGER, "
        "\"consumidorFinal\" TEXT, \"cufe\" TEXT DEFAULT '', \"descuento\" REAL, \"esSincronizado\" INTEGER, "
        "\"estado\" INTEGER, \"fechaActualizacion\" INTEGER, \"fechaCreacion\" INTEGER DEFAULT 0, "
        "\"informacion\" TEXT, \"items\" TEXT DEFAULT '[]', \"numeroFactura\" TEXT, \"precioTotal\" REAL, "
        "\"productoTotal\" INTEGER, \"tipoPago\" TEXT DEFAULT '', \"tipoReceptor\" TEXT, \"usuario\" "
        "INTEGER, \"xmlFirmadoBytes\" TEXT);" +
        QStringLiteral("INSERT INTO \"VentaModel\" (id, estado, fechaCreacion, precioTotal) VALUES "
                       "(1, 1, %1, 10.99), (2, 12, %1, 4), (3, 1, %2, 5.5), (4, 2, %2, 7);")
            .arg(stored::toMicros(kReporteDia1.addSecs(60)))
            .arg(stored::toMicros(kReporteDia2)));
    // The old table is already in the file when this first Database call of the test is made.
    // Sales 2 and 4, in states 12 and 2, are left out, which leaves 1099 cents on the first day
    // and 550 on the second, 1649 together.
    const auto dias = run(Database().resumenPorDia(kReporteDia2, kReporteDia1));
    const std::vector<ResumenDelDia> esperado{{kReporteDia1.date(), {1, 1099, 0, 0}},
                                              {kReporteDia2.date(), {1, 550, 0, 0}}};
    EXPECT_EQ(dias, esperado);
    EXPECT_EQ(run(Database().resumenVentas(kReporteDia2, kReporteDia1)), (ResumenVentas{2, 1649, 0, 0}));
    // Every old sale is still there, and the window is read through the new index.
    EXPECT_EQ(run(Database().obtenerReportes(kReporteDia2, kReporteDia1)).size(), 4u);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databaseFile().toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // The query is only explained, not run, so its bounds of 0 and 1 don't matter. A covering
    // index has to hold the date, the state and the total, so that the sum never goes to the
    // table's rows; dropping one of them from the index would change the plan.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "EXPLAIN QUERY PLAN SELECT sum(precioTotal) FROM VentaModel WHERE "
                                 "fechaCreacion >= 0 AND fechaCreacion < 1 AND estado <> 2",
                                 -1, &st, nullptr),
              SQLITE_OK);
    // Column 3 of each plan row is its readable description.
    QString plan;
    while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_TRUE(plan.contains("USING COVERING INDEX VentaModel_fechaCreacion")) << plan.toStdString();
}

TEST_F(DatabaseReportTest, AFailedQueryReachesTheCaller) {
    // Closed underneath Database, so the queries fail. The caller must get the error, because
    // figures of zero would look like a day without sales.
    handle()->close(false);
    EXPECT_THROW(run(Database().resumenVentas(kReporteDia2, kReporteDia1)), DatabaseError);
    EXPECT_THROW(run(Database().resumenPorDia(kReporteDia2, kReporteDia1)), DatabaseError);
}
