/*
 * Runs the sales side of Database against a SQLite file: storing, updating, deleting, searching
 * and reporting by local day. The helper venta builds a plain authorised sale, store saves it and
 * gives its id, and ids reduces a result to a list whose order is compared too. The fixture sets
 * the process time zone for the whole test, since day windows are cut at local midnight. Some
 * tests go around Database, with raw SQL or a second connection, to plant rows, force failures or
 * see what was really committed.
 */
#include "model/venta_model.h"

#include <sqlite3.h>

#include <qcoro/qcorofuture.h>
#include <ctime>

#include "service/database/busqueda_documentos.h"
#include "service/fiscal/estado_documento.h"
#include "support/db_fixture.h"
#include "utils/constant.h"

namespace database_sales_test {

using kestrova::test::run;

// Stands in the customers' collection: the sales search reads only id and nombre.
struct ClienteDePrueba {
    std::optional<int64_t> id;
    QString nombre;
    QString identificacion;

    static const CollectionSchema<ClienteDePrueba>& schema() {
        // Built on the first call and kept for the life of the process, so the pointer handed out
        // by schemasUnderTest stays valid.
        static const CollectionSchema<ClienteDePrueba> s = [] {
            // The collection takes the name ClienteModel so that the sales search finds these rows
            // where it looks for customers.
            CollectionSchema<ClienteDePrueba> s("ClienteModel", -8935630899739365906);
            s.id(&ClienteDePrueba::id)
                .property("nombre", &ClienteDePrueba::nombre)
                .property("identificacion", &ClienteDePrueba::identificacion);
            return s;
        }();
        return s;
    }
};

// The fields are read in the zone in force at the call, so a LocalZone must already exist. Noon as
// the default keeps a sale well away from both edges of its day.
QDateTime local(int y, int m, int d, int h = 12, int min = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::LocalTime);
}

// The single item costs the whole total, so the lines and precioTotal agree. No id is set, which
// makes agregarVenta store a new row.
VentaModel venta(QDateTime fecha, double precioTotal = 1.0,
                 int64_t estado = almacenado(EstadoDocumento::autorizada)) {
    VentaModel v;
    ProductItemModel p;
    p.id = 1;
    p.cantidad = 1;
    p.precioUnitario = precioTotal;
    v.items = {p};
    v.productoTotal = 1;
    v.precioTotal = precioTotal;
    v.usuario = 1;
    v.fechaCreacion = std::move(fecha);
    v.esSincronizado = true;
    v.tipoReceptor = "02";
    v.tipoPago = "01";
    v.cufe = "NA";
    v.estado = estado;
    return v;
}

// Takes its own copy, so the caller's sale gets no id and storing the same object twice gives two
// rows. Several tests below rely on that.
int64_t store(VentaModel v) {
    return *run(Database().agregarVenta(std::move(v))).id;
}

std::vector<int64_t> ids(const std::vector<VentaModel>& ventas) {
    std::vector<int64_t> out;
    for (const auto& v : ventas) out.push_back(*v.id);
    return out;
}

// Local time of the process for one test; days are local calendar days.
class LocalZone {
  public:
    // The old value is read in the initialiser list, before the body overwrites it. tzset makes
    // the C library take up the new TZ.
    explicit LocalZone(const char* zone) : _old(qgetenv("TZ")), _had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone() {
        // qgetenv gives an empty array both for an unset and for an empty variable, so _had
        // decides whether to restore the value or remove it. With nested zones, the inner one puts
        // back the outer one's value.
        if (_had)
            qputenv("TZ", _old);
        else
            qunsetenv("TZ");
        tzset();
    }

  private:
    QByteArray _old;
    bool _had;
};

// Panama is five hours behind UTC all year, so 23:59 on 10 March there is already 04:59 on 11
// March in UTC. A window cut on UTC days would put such a sale in the wrong report.
class DatabaseSalesTest : public DbFixture {
  protected:
    // Panama: local days are not UTC days.
    LocalZone _zone{"America/Panama"};

    std::vector<const SchemaInfo*> schemasUnderTest() const override {
        return {&VentaModel::schema(), &ClienteDePrueba::schema()};
    }
    int64_t cliente(const char* nombre) {
        ClienteDePrueba c;
        c.nombre = QString::fromUtf8(nombre);
        c.identificacion = c.nombre;
        // The put writes the new id into c, which the lambdas hold by reference; the return below
        // depends on it.
        onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { h.collection<ClienteDePrueba>().put(c); }); });
        return *c.id;
    }
    int64_t storedCount() {
        return onStorageNow([](DbHandle& h) { return ventaModels(h).count(); });
    }
};

TEST_F(DatabaseSalesTest, AgregarVentaNumbersNewSalesAndKeepsWhatTheCallerSet) {
    VentaModel offline = venta(local(2024, 3, 5), 9.5, almacenado(EstadoDocumento::pendiente));
    offline.esSincronizado = false;
    const VentaModel a = run(Database().agregarVenta(offline));
    const VentaModel b = run(Database().agregarVenta(venta(local(2024, 3, 5))));
    ASSERT_TRUE(a.id && b.id);
    EXPECT_NE(*a.id, *b.id);
    // The caller's false must survive: agregarVenta does not mark the sale as synchronised by
    // itself.
    EXPECT_EQ(run(Database().obtenerVentaPorId(*a.id))->esSincronizado, std::optional<bool>(false));

    VentaModel replacement = b;
    replacement.precioTotal = 20.0;
    run(Database().agregarVenta(replacement));  // a sale with an id replaces the stored one
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(run(Database().obtenerVentaPorId(*b.id))->precioTotal, 20.0);
    // An id that is not stored gives nullopt, not an exception.
    EXPECT_EQ(run(Database().obtenerVentaPorId(9999)), std::nullopt);
}

TEST_F(DatabaseSalesTest, PutVentaInCommitsOrRollsBackWithTheTransactionItRunsIn) {
    VentaModel v = venta(local(2024, 3, 5));
    // A failure after the sale was put (as an invoice-sequence advance may fail) stores nothing.
    onStorageNow([&](DbHandle& h) {
        const auto putThenFail = [&] {
            Database::putVentaIn(h, v);
            // The id is assigned inside the transaction, before any commit, so having one does not
            // prove the sale was kept: the count afterwards is 0.
            EXPECT_TRUE(v.id.has_value());
            throw DatabaseError("Formato de secuencial inválido");
        };
        // writeTxnSync must both roll back and let the exception through to its caller.
        EXPECT_THROW(h.writeTxnSync(putThenFail), DatabaseError);
    });
    EXPECT_EQ(storedCount(), 0);
    // Outside a write transaction it refuses to write.
    VentaModel outside = venta(local(2024, 3, 5));
    onStorageNow([&](DbHandle& h) { EXPECT_THROW(Database::putVentaIn(h, outside), DatabaseError); });

    VentaModel ok = venta(local(2024, 3, 5));
    onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { Database::putVentaIn(h, ok); }); });
    ASSERT_TRUE(ok.id.has_value());
    EXPECT_EQ(run(Database().obtenerVentaPorId(*ok.id)), ok);
}

TEST_F(DatabaseSalesTest, UpdatesAndDeletionsFinishAfterCommit) {
    const int64_t id = store(venta(local(2024, 3, 5)));
    VentaModel settled = *run(Database().obtenerVentaPorId(id));
    settled.estado = almacenado(EstadoDocumento::anulada);
    settled.fechaActualizacion = local(2024, 3, 6);
    run(Database().actualizarVenta(settled));
    // Read straight from the file by another connection: the change is committed.
    sqlite3* db = nullptr;
    // A separate connection sees committed data only, so this would read the old state if
    // actualizarVenta finished before its commit.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile()).constData(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT estado FROM \"VentaModel\" WHERE id = ?", -1, &stmt, nullptr),
              SQLITE_OK);
    sqlite3_bind_int64(stmt, 1, id);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // The literal pins the number kept on file for anulada; comparing with almacenado would still
    // pass if that number changed, and older rows would then be misread.
    EXPECT_EQ(sqlite3_column_int64(stmt, 0), 12);
    // The statement has to be finalised first, as sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    run(Database().eliminarVenta(id + 100));  // not stored: nothing removed
    EXPECT_EQ(storedCount(), 1);
    run(Database().eliminarVenta(id));
    EXPECT_EQ(storedCount(), 0);
}

TEST_F(DatabaseSalesTest, AFailedUpdateOrDeletionReachesTheCallerAndChangesNothing) {
    const int64_t id = store(venta(local(2024, 3, 5), 5.0));
    // Each trigger aborts its statement before a row is touched, which gives a storage error on
    // demand for an update and for a deletion.
    rawExec(
        "CREATE TRIGGER no_update BEFORE UPDATE ON \"VentaModel\" BEGIN SELECT RAISE(ABORT, 'bloqueada'); "
        "END;"
        "CREATE TRIGGER no_delete BEFORE DELETE ON \"VentaModel\" BEGIN SELECT RAISE(ABORT, 'bloqueada'); "
        "END;");
    VentaModel changed = *run(Database().obtenerVentaPorId(id));
    changed.precioTotal = 99.0;
    EXPECT_THROW(run(Database().actualizarVenta(changed)), DatabaseError);
    EXPECT_THROW(run(Database().eliminarVenta(id)), DatabaseError);
    // Read again from storage, because the local copy already carries 99.0.
    const auto kept = run(Database().obtenerVentaPorId(id));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->precioTotal, 5.0);
}

TEST_F(DatabaseSalesTest, UnsynchronisedSalesAreThoseWhoseFlagIsFalse) {
    EXPECT_TRUE(run(Database().obtenerVentasNoSincronizadas()).empty());
    VentaModel pendiente = venta(local(2024, 3, 5), 1, almacenado(EstadoDocumento::pendiente));
    pendiente.esSincronizado = false;
    VentaModel rechazada = venta(local(2024, 3, 5), 1, almacenado(EstadoDocumento::rechazada));  // flag true
    VentaModel sinBandera = venta(local(2024, 3, 5));
    // No flag at all is not the same as false: this sale must stay out of the list, and so must
    // the refused one, whose flag is true.
    sinBandera.esSincronizado.reset();
    const int64_t a = store(pendiente);
    store(rechazada);
    store(sinBandera);
    const int64_t b = store(pendiente);
    EXPECT_EQ(ids(run(Database().obtenerVentasNoSincronizadas())), (std::vector<int64_t>{a, b}));
}

TEST_F(DatabaseSalesTest, BuscarVentasFindsOnlyAuthorisedSales) {
    const int64_t jose = cliente("José Núñez");
    const int64_t perez = cliente("JOSÉ PÉREZ");  // has no authorised sale
    const int64_t cien = cliente("Tienda 100% Natural");
    // A decoy: if the % in "100%" worked as a wildcard, this customer would be found as well.
    cliente("Tienda 1000 Natural");

    // Dates and ids rise together in the calls below, so the newest-first lists expected here fit
    // either as the sort key.
    auto factura = [](const char* numero, QDateTime fecha, int64_t estado, std::optional<int64_t> c) {
        VentaModel v = venta(std::move(fecha), 1.0, estado);
        v.numeroFactura = QString::fromUtf8(numero);
        v.cliente = c;
        return store(v);
    };
    const int64_t s1 = factura("FE-0001-ABC", local(2024, 3, 1), 1, jose);
    const int64_t s2 = factura("FE-0002-ABC", local(2024, 3, 2), 1, std::nullopt);
    factura("FE-0003-ABC", local(2024, 3, 3), 5, jose);
    factura("FE-0004-ABC", local(2024, 3, 4), 2, perez);
    factura("FE-0005-ABC", local(2024, 3, 5), 12, perez);
    const int64_t s6 = factura("FE-0006-Ñ%", local(2024, 3, 6), 1, cien);
    // Another decoy, which the search for "ñ%" would return if % were a wildcard.
    factura("FE-0007-Ñ0", local(2024, 3, 7), 1, std::nullopt);
    // Has no ABC in its number, so a search by number and one by José's name give different sales.
    const int64_t s8 = factura("FE-0008", local(2024, 3, 8), 1, jose);

    using Names = std::map<int64_t, QString>;
    struct Case {
        const char* what;
        std::optional<QString> numero;
        std::optional<QString> nombre;
        std::vector<int64_t> ventas;
        Names clientes;
    };
    // In a search by number, clientes holds the customers of the sales found. In a search by name
    // it holds the customers that matched, which is why JOSÉ PÉREZ appears without any sale. Blank
    // input counts as none, and " abc " is trimmed and matched ignoring case; the ABC numbers 0003
    // to 0005 drop out by their state.
    const std::vector<Case> cases = {
        {"both none", std::nullopt, std::nullopt, {}, {}},
        {"both blank", QString("  "), QString("\t\n"), {}, {}},
        {"the invoice number wins", QString(" abc "), QString("José"), {s2, s1}, {{jose, "José Núñez"}}},
        {"no customer on the sales found", QString("fe-0002"), std::nullopt, {s2}, {}},
        {"accent and a literal %",
         QString::fromUtf8("ñ%"),
         std::nullopt,
         {s6},
         {{cien, "Tienda 100% Natural"}}},
        {"_ is no wildcard", QString("FE_0001"), std::nullopt, {}, {}},
        {"customer name ignoring case",
         std::nullopt,
         QString::fromUtf8("josé"),
         {s8, s1},
         {{jose, "José Núñez"}, {perez, "JOSÉ PÉREZ"}}},
        {"accents fold as case does",
         std::nullopt,
         QString("jose"),
         {s8, s1},
         {{jose, "José Núñez"}, {perez, "JOSÉ PÉREZ"}}},
        {"a literal % in a name", std::nullopt, QString("100%"), {s6}, {{cien, "Tienda 100% Natural"}}},
        {"no customer matches", std::nullopt, QString("Nadie"), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BusquedaVentas found = run(Database().buscarVentas(c.numero, c.nombre));
        EXPECT_EQ(ids(found.ventas), c.ventas);
        EXPECT_EQ(found.clientes, c.clientes);
    }
}

TEST_F(DatabaseSalesTest, ACancelledDocumentLeavesBothSearchModes) {
    const int64_t ana = cliente("Ana Ríos");
    VentaModel v = venta(local(2024, 3, 1));
    v.numeroFactura = QStringLiteral("0000000045");
    v.cliente = ana;
    // The id must be kept on v, or the later actualizarVenta would have no stored row to change.
    v.id = store(v);
    for (VentaSearchMode mode : values<VentaSearchMode>()) {
        SCOPED_TRACE(toString(mode).toStdString());
        const QString query = mode == VentaSearchMode::numeroFactura ? "045" : "ríos";
        // Found in both modes first, so the empty results further down can only come from the
        // change of state.
        EXPECT_EQ(ids(run(buscarDocumentos(mode, query)).ventas), (std::vector<int64_t>{*v.id}));
    }
    v.estado = almacenado(EstadoDocumento::anulada);
    run(Database().actualizarVenta(v));
    for (VentaSearchMode mode : values<VentaSearchMode>()) {
        SCOPED_TRACE(toString(mode).toStdString());
        const QString query = mode == VentaSearchMode::numeroFactura ? "045" : "ríos";
        EXPECT_TRUE(run(buscarDocumentos(mode, query)).ventas.empty());
    }
}

TEST_F(DatabaseSalesTest, WindowsHoldWholeLocalDays) {
    struct Case {
        const char* what;
        QDateTime fecha;
        bool inOneDay;    // window 2024-03-10 .. 2024-03-10
        bool inTwoWeeks;  // window 2024-03-01 .. 2024-03-14
    };
    // The rows sit on either side of each edge. The one-day window runs from 00:00:00.000 on the
    // 10th up to, but not including, 00:00 on the 11th; the long one does the same from 1 March to
    // the end of the 14th.
    const std::vector<Case> cases = {
        {"day before, last millisecond", local(2024, 3, 9, 23, 59, 59, 999), false, true},
        {"first instant of the day", local(2024, 3, 10, 0, 0, 0, 0), true, true},
        {"last second of the day", local(2024, 3, 10, 23, 59, 59, 900), true, true},
        {"last millisecond of the day", local(2024, 3, 10, 23, 59, 59, 999), true, true},
        {"day after, first instant", local(2024, 3, 11, 0, 0, 0, 0), false, true},
        {"first day of the window", local(2024, 3, 1, 0, 0, 0, 0), false, true},
        {"before the first day", local(2024, 2, 29, 23, 59, 59, 999), false, false},
        {"last day of the window", local(2024, 3, 14, 23, 59, 59, 999), false, true},
        {"after the last day", local(2024, 3, 15, 0, 0, 0, 0), false, false},
    };
    std::vector<int64_t> oneDay, twoWeeks;
    for (const Case& c : cases) {
        const int64_t id = store(venta(c.fecha));
        // Ids are collected in the order stored, which is also the order the reports are expected
        // in.
        if (c.inOneDay) oneDay.push_back(id);
        if (c.inTwoWeeks) twoWeeks.push_back(id);
    }
    // The times of day given play no part; only their days do. The end comes first.
    EXPECT_EQ(ids(run(Database().obtenerReportes(local(2024, 3, 10, 0, 1), local(2024, 3, 10, 23, 58)))),
              oneDay);
    EXPECT_EQ(ids(run(Database().obtenerReportes(local(2024, 3, 14, 8), local(2024, 3, 1, 18)))), twoWeeks);
    // Thirty seconds into the day the report still covers the whole day, with the sales at
    // 23:59:59 included.
    EXPECT_EQ(ids(run(Database().obtenerReporteHoy(local(2024, 3, 10, 0, 0, 30)))), oneDay);
}

TEST_F(DatabaseSalesTest, ATimeKeptInMicrosecondsInTheLastSecondStillCounts) {
    const int64_t last = store(venta(local(2024, 3, 10)));
    const int64_t next = store(venta(local(2024, 3, 10)));
    // The column counts microseconds since the epoch, hence the factor of 1000. QDateTime stops at
    // milliseconds, so these two times can only be planted with raw SQL.
    const int64_t midnight = local(2024, 3, 11, 0, 0).toMSecsSinceEpoch() * 1000;
    rawExec(QString("UPDATE \"VentaModel\" SET fechaCreacion = %1 WHERE id = %2;"
                    "UPDATE \"VentaModel\" SET fechaCreacion = %3 WHERE id = %4;")
                .arg(midnight - 1)
                .arg(last)
                .arg(midnight)
                .arg(next));
    // 23:59:59.999999 is in and midnight is out. An upper bound of 23:59:59.999, end included,
    // would lose the first of them, so the window has to end just before the next midnight.
    EXPECT_EQ(ids(run(Database().obtenerReportes(local(2024, 3, 10), local(2024, 3, 10)))),
              std::vector<int64_t>{last});
}

TEST_F(DatabaseSalesTest, YesterdayIsThePreviousCalendarDay) {
    // 10 March 2024 had 23 hours in New York: 24 hours before 00:30 on the 11th is the 9th.
    LocalZone newYork("America/New_York");
    store(venta(local(2024, 3, 9, 23, 59, 59, 999)));
    const int64_t first = store(venta(local(2024, 3, 10, 0, 0)));
    // In UTC the day runs from 05:00 on the 10th to 04:00 on the 11th, since the clocks change
    // within it; this sale falls in its last millisecond.
    const int64_t last = store(venta(local(2024, 3, 10, 23, 59, 59, 999)));
    store(venta(local(2024, 3, 11, 0, 1)));
    const auto ayer = ids(run(Database().obtenerReporteAyer(local(2024, 3, 11, 0, 30))));
    EXPECT_EQ(ayer, (std::vector<int64_t>{first, last}));
}

TEST_F(DatabaseSalesTest, ReportByUserTakesZeroForNone) {
    VentaModel mine = venta(local(2024, 3, 10));
    mine.usuario = 7;
    VentaModel nobody = venta(local(2024, 3, 10));
    nobody.usuario = 0;
    const int64_t a = store(mine);
    const int64_t b = store(nobody);
    store(venta(local(2024, 3, 10)));  // usuario 1
    // The row stored above is unaffected; this makes a second sale of user 7, in April.
    mine.fechaCreacion = local(2024, 4, 1);
    store(mine);  // outside the window
    const QDateTime day = local(2024, 3, 10);
    EXPECT_EQ(ids(run(Database().obtenerReportePorId(day, day, 7))), std::vector<int64_t>{a});
    // No user given means the sales stored with usuario 0, not the sales of everybody: those of
    // users 7 and 1 stay out.
    EXPECT_EQ(ids(run(Database().obtenerReportePorId(day, day, std::nullopt))), std::vector<int64_t>{b});
}

TEST_F(DatabaseSalesTest, ReportSumsMatchHandComputedValues) {
    // Three days inside the window (ids in time order except one late entry), two sales outside it.
    store(venta(local(2024, 2, 29, 23, 59, 59, 999), 1000.0));
    // Stored before b but dated a day later, so the order by id and the order by date differ and
    // the checks can tell them apart.
    const int64_t a = store(venta(local(2024, 3, 2, 9), 10.25));
    const int64_t b = store(
        venta(local(2024, 3, 1, 0, 0), 0.1, almacenado(EstadoDocumento::anulada)));  // every state counts
    const int64_t c = store(venta(local(2024, 3, 2, 18), 3.75));
    const int64_t d = store(venta(local(2024, 3, 1, 23, 59, 59, 999), 0.2));
    const int64_t e = store(venta(local(2024, 3, 3, 12), 99.0, almacenado(EstadoDocumento::pendiente)));
    store(venta(local(2024, 3, 4, 0, 0), 1000.0));

    // The end is earlier in its day than sale e (08:00 against 12:00) and the start later than
    // sale b (20:00 against 00:00); both sales must still be in the report.
    const QDateTime end = local(2024, 3, 3, 8), start = local(2024, 3, 1, 20);
    const auto reporte = run(Database().obtenerReportes(end, start));
    EXPECT_EQ(ids(reporte), (std::vector<int64_t>{a, b, c, d, e}));
    // 10.25 + 0.1 + 3.75 + 0.2 + 99.0, added in id order as doubles.
    EXPECT_DOUBLE_EQ(sumReport(reporte), 113.3);
    // Exact equality on purpose: the last bits of a sum of doubles depend on the order of adding,
    // so this also holds sumReport to the order of the list.
    EXPECT_EQ(sumReport(reporte), 10.25 + 0.1 + 3.75 + 0.2 + 99.0);

    const auto dias = run(Database().obtenerVentasPorFecha(end, start));
    ASSERT_EQ(dias.size(), 3u);
    // Days in the order of their first sale by id: 2 March (a), 1 March (b), 3 March (e).
    EXPECT_EQ(dias[0].fecha, local(2024, 3, 2, 0, 0));
    EXPECT_EQ(dias[1].fecha, local(2024, 3, 1, 0, 0));
    EXPECT_EQ(dias[2].fecha, local(2024, 3, 3, 0, 0));
    // QDateTime compares instants, so a UTC value for the same moment would pass the checks above;
    // the time spec is checked separately.
    EXPECT_EQ(dias[0].fecha.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(ids(dias[0].ventas), (std::vector<int64_t>{a, c}));
    EXPECT_EQ(ids(dias[1].ventas), (std::vector<int64_t>{b, d}));
    EXPECT_EQ(ids(dias[2].ventas), (std::vector<int64_t>{e}));
    EXPECT_EQ(sumReport(dias[0].ventas), 14.0);
    EXPECT_EQ(sumReport(dias[1].ventas), 0.30000000000000004);  // plain doubles, not cents
    EXPECT_EQ(sumReport(dias[2].ventas), 99.0);
    // An empty report sums to zero.
    EXPECT_EQ(sumReport(std::vector<VentaModel>{}), 0.0);
}

TEST_F(DatabaseSalesTest, UnsentSalesAreReadThroughAnIndexAlsoMadeForAnOlderFile) {
    VentaModel enviada = venta(local(2024, 3, 5), 1.0, almacenado(EstadoDocumento::autorizada));
    VentaModel pendiente = venta(local(2024, 3, 6), 2.0, almacenado(EstadoDocumento::pendiente));
    pendiente.esSincronizado = false;
    run(Database().agregarVenta(enviada));
    run(Database().agregarVenta(pendiente));
    // Lets go of the open database, so that the next Database call opens the file again and has to
    // notice the missing index.
    Database::resetForTesting();
    // Leaves the file as one made before the index existed.
    rawExec(R"(DROP INDEX "VentaModel_esSincronizado")");
    // This call reopens the file, so it must come before the plan is read: the index is expected
    // to be back by then.
    const std::vector<VentaModel> unsent = run(Database().obtenerVentasNoSincronizadas());
    ASSERT_EQ(unsent.size(), 1u);
    EXPECT_EQ(unsent.front().precioTotal, 2.0);
    QString plan;
    onStorageNow([&](DbHandle& h) {
        h.forEachRow(
            R"(EXPLAIN QUERY PLAN SELECT id FROM "VentaModel" WHERE ("esSincronizado" = ?) ORDER BY id ASC)",
            {int64_t(0)}, [&](sqlite3_stmt* s) {
                // Column 3 of EXPLAIN QUERY PLAN is the text that describes the step and names the
                // index it uses.
                plan += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)));
            });
    });
    // SQLite can name an index in a plan only if it exists, so this shows both that it was made
    // again and that the filter on the flag uses it.
    EXPECT_TRUE(plan.contains("VentaModel_esSincronizado")) << plan.toStdString();
}

}  // namespace database_sales_test
