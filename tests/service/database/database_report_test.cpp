// The model first: its JSON conversions must come before the schema mechanism.
#include "model/venta_model.h"

#include <sqlite3.h>
#include <cmath>
#include <functional>

#include "service/fiscal/estado_documento.h"
#include "support/db_fixture.h"
#include "support/previous_version_db.h"
#include "support/report_sales.h"
#include "utils/decimal_format.h"

namespace database_report_test {

using kestrova::test::run;

const QDateTime kReporteDia1(QDate(2025, 3, 10), QTime(0, 0), Qt::LocalTime);
const QDateTime kReporteDia2(QDate(2025, 3, 11), QTime(12, 0), Qt::LocalTime);

using kestrova::test::guardarVentaDeReporte;

// One of each kind over two days, and neighbours just outside them:
// day 1: invoices 10.99 and 5.50, an offline one 1.01, a refused 100, a cancelled 200, a credit note 2.25;
// day 2: an invoice 0.10 + 0.20 (float sums would drift), a cancelled credit note 50.
void guardarFixtureDeReporte() {
    guardarVentaDeReporte(kReporteDia1.addMSecs(-1), 1000);  // 23:59:59.999 the day before
    guardarVentaDeReporte(kReporteDia1, 10.99);              // the first instant of the day
    guardarVentaDeReporte(kReporteDia1.addSecs(3600), 100, almacenado(EstadoDocumento::rechazada));
    guardarVentaDeReporte(kReporteDia1.addSecs(7200), 2.25, almacenado(EstadoDocumento::autorizada),
                          VentaModel::kTipoNotaCredito);
    guardarVentaDeReporte(kReporteDia2, 0.10);
    guardarVentaDeReporte(kReporteDia1.addSecs(9000), 200, almacenado(EstadoDocumento::anulada));
    guardarVentaDeReporte(kReporteDia1.addSecs(86399).addMSecs(999), 5.50);  // the last millisecond
    guardarVentaDeReporte(kReporteDia1.addSecs(10000), 1.01, almacenado(EstadoDocumento::pendiente));
    guardarVentaDeReporte(kReporteDia2.addSecs(60), 0.20);
    guardarVentaDeReporte(kReporteDia2.addSecs(120), 50, almacenado(EstadoDocumento::anulada),
                          VentaModel::kTipoNotaCredito);
    guardarVentaDeReporte(QDateTime(QDate(2025, 3, 12), QTime(0, 0), Qt::LocalTime), 3000);  // the day after
}

// The stored documents as the figures' query sees them (id, estado, document type, total, date),
// shown with any failing figure so that a wrong one tells whether the write or the read went astray.
QString documentosGuardados() {
    QString out;
    DbFixture::onStorageNow([&](DbHandle& h) {
        h.forEachRow(QStringLiteral("SELECT id, estado, quote(\"tipoDocumento\"), \"precioTotal\", "
                                    "\"fechaCreacion\" FROM \"VentaModel\" ORDER BY id"),
                     {}, [&](sqlite3_stmt* s) {
                         for (int i = 0; i < 5; ++i)
                             out +=
                                 QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i))) +
                                 (i < 4 ? " " : "\n");
                     });
    });
    return out;
}

QString figuras(const ResumenVentas& r) {
    return QStringLiteral(
               "%1 ventas, %2 centavos, %3 notas, %4 centavos, %5 por confirmar, %6 por verificar, %7 "
               "centavos por asentar, %8 facturas inciertas, %9 centavos, %10 notas inciertas, %11 centavos")
        .arg(r.ventas)
        .arg(r.ingresosCentavos)
        .arg(r.notasCredito)
        .arg(r.notasCreditoCentavos)
        .arg(r.porConfirmar)
        .arg(r.porVerificar)
        .arg(r.porAsentarCentavos)
        .arg(r.facturasInciertas)
        .arg(r.facturasInciertasCentavos)
        .arg(r.notasInciertas)
        .arg(r.notasInciertasCentavos);
}

class DatabaseReportTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&VentaModel::schema()}; }
};

TEST_F(DatabaseReportTest, FiguresLeaveOutRefusedAndCancelledAndKeepCreditNotesApart) {
    guardarFixtureDeReporte();
    SCOPED_TRACE(documentosGuardados().toStdString());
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
        const ResumenVentas r = run(Database().resumenVentas(c.fin, c.inicio));
        EXPECT_EQ(r, c.esperado) << figuras(r).toStdString();
    }
    const ResumenVentas ambos = run(Database().resumenVentas(kReporteDia2, kReporteDia1));
    EXPECT_EQ(ambos.netoCentavos(), 1555) << figuras(ambos).toStdString();
    EXPECT_DOUBLE_EQ(ambos.neto(), 15.55);
}

TEST_F(DatabaseReportTest, DaysComeInTheOrderOfTheirFirstSale) {
    guardarFixtureDeReporte();
    const auto dias = run(Database().resumenPorDia(kReporteDia2, kReporteDia1));
    const std::vector<ResumenDelDia> esperado{{kReporteDia1.date(), {3, 1750, 1, 225}},
                                              {kReporteDia2.date(), {2, 30, 0, 0}}};
    EXPECT_EQ(dias, esperado);
    // A day whose only documents are cancelled or refused is no sales day.
    guardarVentaDeReporte(kReporteDia1.addDays(-3), 9, almacenado(EstadoDocumento::anulada));
    guardarVentaDeReporte(kReporteDia1.addDays(-3), 8, almacenado(EstadoDocumento::rechazada));
    EXPECT_EQ(run(Database().resumenPorDia(kReporteDia1.addDays(-3), kReporteDia1.addDays(-3))).size(), 0u);
}

TEST_F(DatabaseReportTest, ADatabaseFromBeforeTheDateIndexIsUpgradedAtOpeningAndReportsTheSame) {
    // The sales table as older versions left it: no tipoDocumento column, no date index.
    rawExec(kSalesTableBeforeDocumentType +
            QStringLiteral("INSERT INTO \"VentaModel\" (id, estado, fechaCreacion, precioTotal) VALUES "
                           "(1, 1, %1, 10.99), (2, 12, %1, 4), (3, 1, %2, 5.5), (4, 2, %2, 7);")
                .arg(stored::toMicros(kReporteDia1.addSecs(60)))
                .arg(stored::toMicros(kReporteDia2)));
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
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "EXPLAIN QUERY PLAN SELECT sum(precioTotal) FROM VentaModel WHERE "
                                 "fechaCreacion >= 0 AND fechaCreacion < 1 AND estado <> 2",
                                 -1, &st, nullptr),
              SQLITE_OK);
    QString plan;
    while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_TRUE(plan.contains("USING COVERING INDEX VentaModel_fechaCreacion")) << plan.toStdString();
}

TEST_F(DatabaseReportTest, AFailedQueryReachesTheCaller) {
    onStorageNow([](DbHandle& h) { h.close(false); });
    EXPECT_THROW(run(Database().resumenVentas(kReporteDia2, kReporteDia1)), DatabaseError);
    EXPECT_THROW(run(Database().resumenPorDia(kReporteDia2, kReporteDia1)), DatabaseError);
}

ProductItemModel lineaDeReporte(std::optional<int64_t> producto, std::optional<int64_t> cantidad,
                                const QString& descripcion = {}) {
    ProductItemModel p;
    p.id = producto;
    p.cantidad = cantidad;
    p.descripcion =
        descripcion.isEmpty() && producto ? QStringLiteral("Producto %1").arg(*producto) : descripcion;
    p.precioUnitario = 1.25;
    return p;
}

VentaModel ventaConLineas(QDateTime fecha, std::vector<ProductItemModel> lineas,
                          int64_t estado = almacenado(EstadoDocumento::autorizada),
                          std::optional<QString> tipo = std::nullopt) {
    VentaModel v;
    v.fechaCreacion = std::move(fecha);
    v.precioTotal = 1;
    v.estado = estado;
    v.tipoDocumento = std::move(tipo);
    v.items = std::move(lineas);
    return run(Database().agregarVenta(v));
}

std::vector<std::pair<int64_t, int64_t>> cantidades(const std::vector<ProductItemModel>& productos) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const auto& p : productos) out.emplace_back(p.id.value_or(-1), p.cantidad.value_or(-1));
    return out;
}

using CantidadesDeReporte = std::vector<std::pair<int64_t, int64_t>>;

TEST_F(DatabaseReportTest, BestSellersSumEachProductsLinesOverTheWindowsCountedSales) {
    ventaConLineas(kReporteDia1.addMSecs(-1), {lineaDeReporte(9, 500)});  // the day before
    ventaConLineas(kReporteDia1, {lineaDeReporte(1, 3, "Café molido"), lineaDeReporte(std::nullopt, 50)});
    ventaConLineas(kReporteDia1.addSecs(60), {lineaDeReporte(3, 40)}, almacenado(EstadoDocumento::anulada));
    ventaConLineas(kReporteDia1.addSecs(90), {lineaDeReporte(3, 30)}, almacenado(EstadoDocumento::rechazada));
    // A credit note sells nothing, and gives back nothing of a product the window did not sell.
    ventaConLineas(kReporteDia1.addSecs(120), {lineaDeReporte(9, 100)},
                   almacenado(EstadoDocumento::autorizada), VentaModel::kTipoNotaCredito);
    ventaConLineas(kReporteDia1.addSecs(180), {lineaDeReporte(2, 7), lineaDeReporte(1, 4, "otro nombre")});
    ventaConLineas(kReporteDia2, {lineaDeReporte(4, std::nullopt), lineaDeReporte(5, 2)},
                   almacenado(EstadoDocumento::pendiente));  // offline: sold
    ventaConLineas(kReporteDia2.addSecs(43199).addMSecs(999),
                   {lineaDeReporte(5, 1)});  // the last millisecond
    ventaConLineas(QDateTime(QDate(2025, 3, 12), QTime(0, 0), Qt::LocalTime), {lineaDeReporte(9, 500)});

    // In order of first occurrence; the first line's fields, the quantities summed.
    const auto todos = run(Database().productosVendidos(kReporteDia2, kReporteDia1));
    EXPECT_EQ(cantidades(todos), (CantidadesDeReporte{{1, 7}, {2, 7}, {4, 0}, {5, 3}}));
    ASSERT_EQ(todos.size(), 4u);
    EXPECT_EQ(todos[0].descripcion, "Café molido");
    EXPECT_EQ(todos[0].precioUnitario, 1.25);
    // The best two: ties keep the order of first occurrence.
    EXPECT_EQ(cantidades(run(Database().productosVendidos(kReporteDia2, kReporteDia1, 2))),
              (CantidadesDeReporte{{1, 7}, {2, 7}}));
    EXPECT_EQ(cantidades(run(Database().productosVendidos(kReporteDia2, kReporteDia2, 2))),
              (CantidadesDeReporte{{5, 3}, {4, 0}}));
    EXPECT_TRUE(
        run(Database().productosVendidos(kReporteDia1.addDays(-5), kReporteDia1.addDays(-5))).empty());
}

TEST_F(DatabaseReportTest, BestSellersCountUnitsSoldLessUnitsCreditedBack) {
    ventaConLineas(kReporteDia1, {lineaDeReporte(1, 2, "Café molido"), lineaDeReporte(2, 5, "Arroz")});
    ventaConLineas(kReporteDia1.addSecs(60), {lineaDeReporte(3, 4, "Azúcar")});
    const auto nota = [](QDateTime fecha, std::vector<ProductItemModel> lineas,
                         int64_t estado = almacenado(EstadoDocumento::autorizada)) {
        ventaConLineas(std::move(fecha), std::move(lineas), estado, VentaModel::kTipoNotaCredito);
    };
    // Both coffees credited back; two of the five bags of rice in two notes.
    nota(kReporteDia1.addSecs(120), {lineaDeReporte(1, 2), lineaDeReporte(2, 1)});
    nota(kReporteDia1.addSecs(180), {lineaDeReporte(2, 1)});
    // Not giving back: a refused note, a cancelled one, one outside the window, a line of no units.
    nota(kReporteDia1.addSecs(240), {lineaDeReporte(3, 4)}, almacenado(EstadoDocumento::rechazada));
    nota(kReporteDia1.addSecs(300), {lineaDeReporte(3, 4)}, almacenado(EstadoDocumento::anulada));
    nota(kReporteDia2, {lineaDeReporte(3, 4)});
    nota(kReporteDia1.addSecs(360), {lineaDeReporte(3, std::nullopt)});

    EXPECT_EQ(cantidades(run(Database().productosVendidos(kReporteDia1, kReporteDia1))),
              (CantidadesDeReporte{{2, 3}, {3, 4}}));
    // The best sellers rank what is left: the sugar before the rice, the coffee gone.
    const auto mejores = run(Database().productosVendidos(kReporteDia1, kReporteDia1, 2));
    EXPECT_EQ(cantidades(mejores), (CantidadesDeReporte{{3, 4}, {2, 3}}));
    ASSERT_EQ(mejores.size(), 2u);
    EXPECT_EQ(mejores[1].descripcion, "Arroz");
    // Over both days the later note gives back the sugar too.
    EXPECT_EQ(cantidades(run(Database().productosVendidos(kReporteDia2, kReporteDia1))),
              (CantidadesDeReporte{{2, 3}}));
}

// The units a note gives back follow the note's own later writes: cancelled or refused after it was
// stored, moved out of the window, edited, deleted, and set back to authorised.
TEST_F(DatabaseReportTest, CreditedUnitsFollowEveryChangeOfTheirNote) {
    ventaConLineas(kReporteDia1, {lineaDeReporte(1, 5), lineaDeReporte(2, 3)});
    // An invoice awaiting its cancellation is counted apart in the figures, yet gives nothing back.
    ventaConLineas(kReporteDia1.addSecs(30), {lineaDeReporte(2, 1)},
                   almacenado(EstadoDocumento::anulacionPorConfirmar));
    VentaModel nota = ventaConLineas(kReporteDia1.addSecs(60), {lineaDeReporte(1, 2)},
                                     almacenado(EstadoDocumento::autorizada), VentaModel::kTipoNotaCredito);
    const auto vendidos = [] {
        return cantidades(run(Database().productosVendidos(kReporteDia1, kReporteDia1)));
    };
    ASSERT_EQ(vendidos(), (CantidadesDeReporte{{1, 3}, {2, 4}}));
    struct Paso {
        const char* que;
        std::function<void(VentaModel&)> cambio;
        CantidadesDeReporte esperado;
    };
    const std::vector<Paso> pasos{
        {"cancelled",
         [](VentaModel& n) { n.estado = almacenado(EstadoDocumento::anulada); },
         {{1, 5}, {2, 4}}},
        {"authorised again",
         [](VentaModel& n) { n.estado = almacenado(EstadoDocumento::autorizada); },
         {{1, 3}, {2, 4}}},
        {"refused",
         [](VentaModel& n) { n.estado = almacenado(EstadoDocumento::rechazada); },
         {{1, 5}, {2, 4}}},
        {"awaiting its cancellation",
         [](VentaModel& n) { n.estado = almacenado(EstadoDocumento::anulacionPorConfirmar); },
         {{1, 3}, {2, 4}}},
        {"lines edited",
         [](VentaModel& n) {
             n.items = {lineaDeReporte(2, 3), lineaDeReporte(1, 1)};
         },
         {{1, 4}, {2, 1}}},
        {"moved to the next day", [](VentaModel& n) { n.fechaCreacion = kReporteDia2; }, {{1, 5}, {2, 4}}},
        {"moved back", [](VentaModel& n) { n.fechaCreacion = kReporteDia1.addSecs(120); }, {{1, 4}, {2, 1}}},
    };
    for (const Paso& paso : pasos) {
        SCOPED_TRACE(paso.que);
        paso.cambio(nota);
        run(Database().actualizarVenta(nota));
        EXPECT_EQ(vendidos(), paso.esperado);
    }
    run(Database().eliminarVenta(*nota.id));
    EXPECT_EQ(vendidos(), (CantidadesDeReporte{{1, 5}, {2, 4}}));
}

// A file written before the figures' table: its notes give back their units from the first read on.
TEST_F(DatabaseReportTest, ANoteOfAFileFromBeforeTheFiguresGivesBackItsUnits) {
    rawExec(
        "CREATE TABLE \"VentaModel\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"estado\" INTEGER, "
        "\"fechaCreacion\" INTEGER DEFAULT 0, \"items\" TEXT DEFAULT '[]', \"precioTotal\" REAL, "
        "\"tipoDocumento\" TEXT);" +
        QStringLiteral(
            "INSERT INTO \"VentaModel\" (id, estado, fechaCreacion, items, precioTotal, tipoDocumento) "
            "VALUES (1, 1, %1, '[{\"id\":7,\"cantidad\":4},{\"id\":8,\"cantidad\":1}]', 3, NULL),"
            "(2, 1, %1, '[{\"id\":7,\"cantidad\":1}]', 1, '04'),"
            "(3, 12, %1, '[{\"id\":8,\"cantidad\":1}]', 1, '04');")
            .arg(stored::toMicros(kReporteDia1.addSecs(60))));
    EXPECT_EQ(cantidades(run(Database().productosVendidos(kReporteDia1, kReporteDia1))),
              (CantidadesDeReporte{{7, 3}, {8, 1}}));
}

TEST_F(DatabaseReportTest, BestSellersFollowEveryChangeOfTheSales) {
    VentaModel a = ventaConLineas(kReporteDia1, {lineaDeReporte(1, 3)});
    VentaModel b = ventaConLineas(kReporteDia1.addSecs(60), {lineaDeReporte(2, 5)});
    const auto vendidos = [] {
        return cantidades(run(Database().productosVendidos(kReporteDia1, kReporteDia1)));
    };
    EXPECT_EQ(vendidos(), (CantidadesDeReporte{{1, 3}, {2, 5}}));
    // Cancelled: no longer sold; its lines edited: the new quantities; deleted: gone.
    b.estado = almacenado(EstadoDocumento::anulada);
    run(Database().actualizarVenta(b));
    EXPECT_EQ(vendidos(), (CantidadesDeReporte{{1, 3}}));
    a.items = {lineaDeReporte(2, 1), lineaDeReporte(1, 6)};
    run(Database().actualizarVenta(a));
    EXPECT_EQ(vendidos(), (CantidadesDeReporte{{2, 1}, {1, 6}}));
    a.fechaCreacion = kReporteDia2;
    run(Database().actualizarVenta(a));
    EXPECT_TRUE(vendidos().empty());
    run(Database().eliminarVenta(*a.id));
    EXPECT_TRUE(cantidades(run(Database().productosVendidos(kReporteDia2, kReporteDia2))).empty());
}

TEST_F(DatabaseReportTest, ADatabaseFromBeforeThePerLineDataGetsItAtOpening) {
    // The sales table as older versions left it: it loses nothing.
    rawExec(
        "CREATE TABLE \"VentaModel\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"estado\" INTEGER, "
        "\"fechaCreacion\" INTEGER DEFAULT 0, \"items\" TEXT DEFAULT '[]', \"precioTotal\" REAL);" +
        QStringLiteral(
            "INSERT INTO \"VentaModel\" (id, estado, fechaCreacion, items, precioTotal) VALUES "
            "(1, 1, %1, '[{\"id\":7,\"cantidad\":2,\"descripcion\":\"Arroz\"},{\"id\":8,\"cantidad\":1}]', "
            "3),"
            "(2, 12, %1, '[{\"id\":8,\"cantidad\":9}]', 4), (3, 1, %1, '[{\"id\":7,\"cantidad\":5}]', 6);")
            .arg(stored::toMicros(kReporteDia1.addSecs(60))));
    const auto vendidos = run(Database().productosVendidos(kReporteDia1, kReporteDia1));
    EXPECT_EQ(cantidades(vendidos), (CantidadesDeReporte{{7, 7}, {8, 1}}));
    ASSERT_FALSE(vendidos.empty());
    EXPECT_EQ(vendidos[0].descripcion, "Arroz");
    EXPECT_EQ(run(Database().obtenerReportes(kReporteDia1, kReporteDia1)).size(), 3u);
    // Sales written afterwards are kept in step.
    ventaConLineas(kReporteDia1.addSecs(120), {lineaDeReporte(8, 9)});
    EXPECT_EQ(cantidades(run(Database().productosVendidos(kReporteDia1, kReporteDia1, 1))),
              (CantidadesDeReporte{{8, 10}}));
}

TEST_F(DatabaseReportTest, LatestSalesAreTheWindowsHighestIdsWhateverTheirTimes) {
    // Entered out of time order: the latest entered comes first, as in the full list.
    const int64_t primera = guardarVentaDeReporte(kReporteDia1.addSecs(7200), 1);
    const int64_t segunda =
        guardarVentaDeReporte(kReporteDia1.addSecs(60), 2, almacenado(EstadoDocumento::anulada));
    const int64_t tercera = guardarVentaDeReporte(kReporteDia1.addSecs(3600), 3);
    guardarVentaDeReporte(kReporteDia2, 4);  // outside the window
    std::vector<int64_t> ids;
    for (const VentaModel& v : run(Database().ultimasVentas(kReporteDia1, kReporteDia1, 5)))
        ids.push_back(*v.id);
    EXPECT_EQ(ids, (std::vector<int64_t>{tercera, segunda, primera}));
    EXPECT_EQ(run(Database().ultimasVentas(kReporteDia1, kReporteDia1, 2)).size(), 2u);
}

TEST_F(DatabaseReportTest, EachTotalCountsAsItIsWrittenOnItsDocument) {
    const QDateTime dia(QDate(2025, 4, 2), QTime(9, 0), Qt::LocalTime);
    struct Caso {
        const char* nombre;
        std::vector<double> totales;
        int64_t centavos;
    } casos[] = {
        // Cut instead of rounded, 0.29 and 1.15 would give 1.42.
        {"rounded, not cut", {0.29, 1.15}, 144},
        // Written "0.01" and "1.00": the double nearest 0.015 lies below it.
        {"the exact binary value", {0.015, 1.005}, 101},
        {"two invoices of a day", {14.24, 10.64}, 2488},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QDateTime cuando = dia.addDays(&c - casos);
        for (double total : c.totales) guardarVentaDeReporte(cuando, total);
        EXPECT_EQ(run(Database().resumenVentas(cuando, cuando)).ingresosCentavos, c.centavos);
        const auto porDia = run(Database().resumenPorDia(cuando, cuando));
        ASSERT_EQ(porDia.size(), 1u);
        EXPECT_EQ(porDia[0].resumen.ingresosCentavos, c.centavos);
    }
}

TEST_F(DatabaseReportTest, AMixedDayByHand) {
    const QDateTime dia(QDate(2025, 5, 6), QTime(10, 0), Qt::LocalTime);
    guardarVentaDeReporte(dia, 14.24);
    guardarVentaDeReporte(dia.addSecs(60), 10.64);
    guardarVentaDeReporte(dia.addSecs(120), 3.105, almacenado(EstadoDocumento::autorizada),
                          VentaModel::kTipoNotaCredito);
    guardarVentaDeReporte(dia.addSecs(180), 5.00, almacenado(EstadoDocumento::anulada));
    guardarVentaDeReporte(dia.addSecs(240), 7.00, almacenado(EstadoDocumento::rechazada));
    // A cancellation awaiting confirmation and a later submission the service already held still count.
    guardarVentaDeReporte(dia.addSecs(300), 2.50, almacenado(EstadoDocumento::anulacionPorConfirmar));
    guardarVentaDeReporte(dia.addSecs(360), 1.00, almacenado(EstadoDocumento::porVerificar));
    // 14.24 + 10.64 + 2.50 + 1.00 = 28.38; the note is written 3.10 (3.105 lies below the half cent).
    // The last two are named apart as not settled: 3.50.
    EXPECT_EQ(run(Database().resumenVentas(dia, dia)), (ResumenVentas{4, 2838, 1, 310, 1, 1, 350}));
    EXPECT_EQ(run(Database().resumenVentas(dia, dia)).netoCentavos(), 2528);
    const auto porDia = run(Database().resumenPorDia(dia, dia));
    ASSERT_EQ(porDia.size(), 1u);
    EXPECT_EQ(porDia[0].resumen, (ResumenVentas{4, 2838, 1, 310, 1, 1, 350}));
}

// The figures are summed by the database from cents kept with each document when it is written: they
// must be the helper's own rounding of every total (half cents just above and below the half, large
// amounts, no total), follow every later change of a document, and come out the same from a file whose
// kept cents are missing (an older or restored file) once it is opened.
TEST_F(DatabaseReportTest, KeptCentsAreTheHelpersRoundingAndFollowEveryChange) {
    const QDateTime dia(QDate(2025, 6, 3), QTime(8, 0), Qt::LocalTime);
    const std::vector<double> totales{2.675, 1.005, 0.125,     0.285,       1.115,     10.005,
                                      2.345, 0.005, 99999.995, 1234567.895, 0.1 + 0.2, 7.0};
    std::vector<int64_t> ids;
    int64_t esperados = 0;
    for (size_t i = 0; i < totales.size(); ++i) {
        ids.push_back(guardarVentaDeReporte(dia.addSecs(int(i) * 60), totales[i]));
        esperados += centavos(totales[i]);
    }
    // A total that is not a number is stored as none: nothing to add, as before.
    VentaModel sinTotal;
    sinTotal.fechaCreacion = dia.addSecs(3000);
    sinTotal.estado = almacenado(EstadoDocumento::autorizada);
    sinTotal.precioTotal = std::nan("");
    const int64_t sinTotalId = *run(Database().agregarVenta(sinTotal)).id;
    const auto figurasDelDia = [&] {
        const ResumenVentas r = run(Database().resumenVentas(dia, dia));
        const auto porDia = run(Database().resumenPorDia(dia, dia));
        EXPECT_EQ(porDia.size(), r.ventas + r.notasCredito > 0 ? 1u : 0u);
        if (!porDia.empty()) {
            EXPECT_EQ(porDia[0].resumen, r) << figuras(r).toStdString();
        }
        return r;
    };
    const int64_t n = int64_t(totales.size()) + 1;
    EXPECT_EQ(figurasDelDia(), (ResumenVentas{n, esperados, 0, 0}));

    // Cancelled: out. Authorised again: back.
    ASSERT_TRUE(run(Database().registrarEstadoVenta(ids[0], almacenado(EstadoDocumento::anulada), true)));
    EXPECT_EQ(figurasDelDia(), (ResumenVentas{n - 1, esperados - centavos(totales[0]), 0, 0}));
    ASSERT_TRUE(run(
        Database().registrarEstadoVenta(ids[0], almacenado(EstadoDocumento::anulacionPorConfirmar), true)));
    EXPECT_EQ(figurasDelDia(), (ResumenVentas{n, esperados, 0, 0, 1, 0, centavos(totales[0])}));
    // Made a credit note of another total: counted apart, at its own rounding.
    VentaModel nota = *run(Database().obtenerVentaPorId(ids[1]));
    nota.tipoDocumento = VentaModel::kTipoNotaCredito;
    nota.precioTotal = 3.105;
    run(Database().actualizarVenta(nota));
    const int64_t sinNota = esperados - centavos(totales[1]);
    EXPECT_EQ(figurasDelDia(), (ResumenVentas{n - 1, sinNota, 1, 310, 1, 0, centavos(totales[0])}));
    // Removed: gone.
    run(Database().eliminarVenta(sinTotalId));
    EXPECT_EQ(figurasDelDia(), (ResumenVentas{n - 2, sinNota, 1, 310, 1, 0, centavos(totales[0])}));

    // Opened again without the kept cents: filled from the documents, the same figures.
    const ResumenVentas antes = figurasDelDia();
    Database::resetForTesting();
    rawExec(QStringLiteral("DROP TABLE \"_ventaCifras2\""));
    EXPECT_EQ(figurasDelDia(), antes);
    // Emptied: nothing left to count.
    onStorageNow([](DbHandle& h) { h.writeTxnSync([&] { ventaModels(h).clear(); }); });
    EXPECT_EQ(figurasDelDia(), (ResumenVentas{}));
}

}  // namespace database_report_test
