/*
 * Imports long lists of products and customers into a real SQLite file and watches what happens
 * while the single transaction is still open. Zero-interval timers run between slices of the list
 * and look at the file through a second connection, which sees committed rows only. Other writes,
 * a close of the database, refused rows and a failure in mid-list are then brought in, and the row
 * counts show that a list is kept whole or not at all.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTimer>

#include "support/db_fixture.h"
#include "support/owner_thread_now.h"
#include "utils/online_flag.h"

namespace database_list_import_test {

using kestrova::test::run;

// The code is the part that must be unique among products: a second product with a stored code is
// refused, so callers choose it to provoke or avoid a refusal.
ProductoModel productoImportado(const QString& codigo, const QString& descripcion = "Importado") {
    ProductoModel p;
    p.descripcion = descripcion;
    p.codigoPrincipal = codigo;
    p.cantidadProducto = 3;
    p.precioUnitario = 2.25;
    p.estado = "ACT";
    p.cantidad = 1;
    return p;
}

// Here the identification plays the part of the product's code: repeating one already stored, or
// one earlier in the same list, gets the row refused.
ClienteModel clienteImportado(const QString& identificacion, const QString& nombre = "Cliente") {
    ClienteModel c;
    c.nombre = nombre;
    c.identificacion = identificacion;
    c.estado = "ACT";
    c.tipoReceptor = "01";
    return c;
}

// Codes count from zero, so the number in the code is also the row's position: IMP-1700 sits at
// index 1700. The refusal checks rely on this.
std::vector<ProductoModel> listaDeImportacion(int n) {
    std::vector<ProductoModel> lista;
    for (int i = 0; i < n; ++i) lista.push_back(productoImportado(QString("IMP-%1").arg(i)));
    return lista;
}

// Rows committed to the file, as another connection (another process) sees them.
int64_t filasConfirmadas(const QString& table) {
    sqlite3* db = nullptr;
    // Stays -1 when the file can't be opened or the query fails, so such a failure isn't mistaken
    // for an empty table by a check against 0.
    int64_t n = -1;
    if (sqlite3_open_v2(QFile::encodeName(DbFixture::databaseFile()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = ("SELECT count(*) FROM \"" + table + "\"").toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        // The statement is finalized before the connection is closed, because sqlite3_close
        // refuses to close while a statement is outstanding. Finalizing a null statement does
        // nothing.
        sqlite3_finalize(stmt);
    }
    // Runs after a failed open too, since SQLite may hand back a connection that still has to be
    // released.
    sqlite3_close(db);
    return n;
}

class DatabaseListImportTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override {
        return {&ProductoModel::schema(), &ClienteModel::schema()};
    }
    // The connected flag lives outside the fixture's database, so it's put back here for the tests
    // that follow.
    void TearDown() override {
        isDeviceConnected().set(false);
        DbFixture::TearDown();
    }
    static std::vector<ProductoModel> productos() { return run(Database().obtenerProductos()); }
};

TEST_F(DatabaseListImportTest, TheEventLoopRunsBetweenSlicesOfOneTransaction) {
    const Database::Handle h = handle();
    const int n = 3000;
    // A timer of the page: it must fire while the import is being written, and meanwhile nothing of
    // the import is committed (one transaction).
    int disparosDuranteLaImportacion = 0;
    std::vector<int64_t> confirmadasEntretanto;
    QTimer reloj;
    // An interval of 0 fires on each pass of the event loop, so the timer gets its turn as soon as
    // the import gives up the thread between two slices.
    reloj.setInterval(0);
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        // Ticks that come before the import opens its transaction or after it ends are not
        // counted; only those in between prove anything.
        if (!importOpen(h)) return;
        ++disparosDuranteLaImportacion;
        confirmadasEntretanto.push_back(filasConfirmadas("ProductoModel"));
    });
    reloj.start();
    std::vector<std::size_t> avances;
    const ImportacionProductos r =
        run(Database().importarProductos(listaDeImportacion(n), [&](std::size_t hechos, std::size_t total) {
            EXPECT_EQ(total, std::size_t(n));
            avances.push_back(hechos);
        }));
    reloj.stop();

    EXPECT_EQ(r.guardados, n);
    EXPECT_TRUE(r.rechazados.empty());
    EXPECT_GE(disparosDuranteLaImportacion, 2);
    for (int64_t c : confirmadasEntretanto) EXPECT_EQ(c, 0);
    EXPECT_EQ(filasConfirmadas("ProductoModel"), n);
    // The bar moves: several steps, growing, ending at the total.
    ASSERT_GE(avances.size(), std::size_t(n) / Database::kListSliceRows);
    // Progress may repeat a figure but not go back. The last report has to be the full 3000, not
    // the start of the last slice.
    EXPECT_TRUE(std::is_sorted(avances.begin(), avances.end()));
    EXPECT_EQ(avances.back(), std::size_t(n));
    EXPECT_EQ(productos().size(), std::size_t(n));
}

TEST_F(DatabaseListImportTest, WritesStartedDuringTheImportLandAfterItIntact) {
    run(Database().agregarProducto(productoImportado("PREVIO", "antes")));
    ProductoModel previo = productos().front();
    const Database::Handle h = handle();

    const int n = 3000;
    // Held outside the timer's callback so that the tasks outlive the tick that starts them and
    // can be awaited once the import is over. A QCoro task starts running when it's called, so
    // both writes are under way during the import.
    std::optional<QCoro::Task<void>> alta, cambio;
    bool altaVistaAntesDelCommit = false;
    QTimer reloj;
    reloj.setInterval(0);
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        if (!importOpen(h)) return;
        // The first tick inside the import starts both writes; later ticks only look for an early
        // commit.
        if (!alta) {
            // A customer added (a synchronous write) and a product edited (a queued write).
            alta.emplace(Database().agregarCliente(clienteImportado("8-1-1", "Durante")));
            previo.descripcion = "editado durante";
            cambio.emplace(Database().actualizarProducto(previo));
            return;
        }
        // A customer visible from the second connection while the import is open would mean that
        // its write had committed the unfinished list or slipped past it.
        if (filasConfirmadas("ClienteModel") != 0) altaVistaAntesDelCommit = true;
    });
    reloj.start();
    const ImportacionProductos r = run(Database().importarProductos(listaDeImportacion(n)));
    reloj.stop();
    // Without this check, a timer that never fired during the import would lead to dereferencing
    // empty optionals below.
    ASSERT_TRUE(alta && cambio);
    run(std::move(*alta));
    run(std::move(*cambio));

    EXPECT_EQ(r.guardados, n);
    EXPECT_FALSE(altaVistaAntesDelCommit);
    // 3000 imported products and PREVIO make 3001; the edit changes a row and adds none.
    EXPECT_EQ(filasConfirmadas("ProductoModel"), n + 1);
    const std::vector<ClienteModel> clientes = run(Database().obtenerClientes());
    ASSERT_EQ(clientes.size(), 1u);
    EXPECT_EQ(clientes.front().nombre, "Durante");
    EXPECT_EQ(run(Database().obtenerProductoPorId(*previo.id))->descripcion, "editado durante");
}

TEST_F(DatabaseListImportTest, AWriteThatCannotWaitFinishesTheImportFirst) {
    // A write run straight on the handle, or a close of the database (the application quitting),
    // finishes the open import and commits it; nothing is half-written.
    for (const bool cerrar : {false, true}) {
        SCOPED_TRACE(cerrar ? "close" : "synchronous write");
        run(Database().limpiarProducto());
        const Database::Handle h = handle();
        int64_t confirmadasAlIrrumpir = -1;
        bool hecho = false;
        // Gone with the test: when the import fails before the call is delivered, it is never
        // delivered into a later test.
        QObject contexto;
        // Delivered when the import first returns to the event loop, with most of the list
        // possibly still unwritten. The assertion on slicedWriteOpen confirms that the import was
        // caught open.
        QTimer::singleShot(0, &contexto, [&] {
            onOwnerThreadNow(h, [&](DbHandle& d) {
                ASSERT_TRUE(d.slicedWriteOpen());
                if (cerrar) {
                    d.close(false);
                } else {
                    d.writeTxnSync([&] {
                        ProductoModel p = productoImportado("INTRUSO");
                        productoModels(d).put(p);
                    });
                }
            });
            // Counted inside the callback, before the import's own task resumes, so the figure
            // shows what the interrupting call itself committed.
            confirmadasAlIrrumpir = filasConfirmadas("ProductoModel");
            hecho = true;
        });
        const ImportacionProductos r = run(Database().importarProductos(listaDeImportacion(2000)));
        EXPECT_TRUE(hecho);
        EXPECT_EQ(r.guardados, 2000);
        // A close leaves the 2000 listed products. The direct write adds INTRUSO after them, which
        // makes 2001.
        EXPECT_EQ(confirmadasAlIrrumpir, cerrar ? 2000 : 2001);
        // The handle was closed underneath Database, so its state is reset and the next read opens
        // the file again.
        if (cerrar) Database::resetForTesting();
        EXPECT_EQ(productos().size(), cerrar ? 2000u : 2001u);
    }
}

TEST_F(DatabaseListImportTest, RefusedRowsInALaterSliceAreNamedAndNothingIsCommitted) {
    run(Database().agregarProducto(productoImportado("IMP-1700", "ya guardado")));
    run(Database().agregarCliente(clienteImportado("C-1200", "ya guardado")));

    const ImportacionProductos r = run(Database().importarProductos(listaDeImportacion(2000)));
    EXPECT_EQ(r.guardados, 0);
    // One clash is enough to keep the other 1999 rows out: guardados is 0 and the table still
    // holds just the product stored beforehand.
    ASSERT_EQ(r.rechazados.size(), 1u);
    EXPECT_EQ(r.rechazados[0].posicion, 1700);
    EXPECT_EQ(r.rechazados[0].codigoPrincipal, "IMP-1700");
    EXPECT_EQ(filasConfirmadas("ProductoModel"), 1);

    // The workbooks' list stores name every refused row, and the slices before them are rolled back.
    std::vector<ClienteModel> clientes;
    for (int i = 0; i < 2000; ++i) clientes.push_back(clienteImportado(QString("C-%1").arg(i)));
    // Row 1900 now repeats the identification of row 5 in the same list, while row 1200 repeats a
    // customer already stored. Both kinds of clash must be reported, hence 1200 and 1900 below.
    clientes[1900].identificacion = "C-5";
    std::vector<ProductoModel> productosLista = listaDeImportacion(2000);
    const auto cases = {
        std::function<QCoro::Task<void>()>{
            [productosLista] { return Database().agregarProductosLista(productosLista); }},
        std::function<QCoro::Task<void>()>{[clientes] { return Database().agregarClientesLista(clientes); }}};
    // In the same order as the stores above, since k picks the expected positions for each.
    const std::vector<size_t> refusedAt[] = {{1700}, {1200, 1900}};
    size_t k = 0;
    for (const auto& store : cases) {
        SCOPED_TRACE(k);
        try {
            run(store());
            ADD_FAILURE() << "expected the refused record";
        } catch (const RegistroRechazado& e) {
            EXPECT_TRUE(e.isUniqueViolation());
            std::vector<size_t> at;
            for (const RegistroRechazado::Rechazo& rechazo : e.rechazos()) at.push_back(rechazo.index);
            EXPECT_EQ(at, refusedAt[k]);
        }
        ++k;
    }
    EXPECT_EQ(filasConfirmadas("ProductoModel"), 1);
    EXPECT_EQ(filasConfirmadas("ClienteModel"), 1);
    EXPECT_EQ(productos().size(), 1u);
}

TEST_F(DatabaseListImportTest, AFailureMidWayRollsBackTheWholeList) {
    run(Database().agregarProducto(productoImportado("PREVIO")));
    // SQLite itself undoes the transaction at row 2500, as after a full disk.
    rawExec(
        "CREATE TRIGGER falla_a_mitad BEFORE INSERT ON \"ProductoModel\" "
        "WHEN NEW.codigoPrincipal = 'IMP-2500' BEGIN SELECT RAISE(ROLLBACK, 'disco lleno'); END");
    // A refused row before the failure: the list goes on past it, and still nothing may be kept.
    std::vector<ProductoModel> lista = listaDeImportacion(3000);
    // Row 100 repeats the stored PREVIO and is refused long before row 2500 fires the trigger, so
    // the call has a refusal in hand when the transaction disappears.
    lista[100].codigoPrincipal = "PREVIO";
    // The lambdas that use co_await keep their list in the closure, not in the coroutine, so the
    // closures must live until run returns; holding them in cases ensures it. The third call is
    // expected to hit the trigger as well, so it too has to attempt the inserts.
    const auto cases = {
        std::function<QCoro::Task<void>()>{
            [lista]() -> QCoro::Task<void> { co_await Database().importarProductos(lista); }},
        std::function<QCoro::Task<void>()>{[lista] { return Database().agregarProductosLista(lista); }},
        std::function<QCoro::Task<void>()>{
            [lista]() -> QCoro::Task<void> { co_await Database().rechazosDeProductos(lista); }}};
    for (const auto& store : cases) {
        try {
            run(store());
            ADD_FAILURE() << "expected the failure";
        } catch (const RegistroRechazado&) {
            ADD_FAILURE() << "a rolled-back transaction is no refusal of one row";
        } catch (const DatabaseError&) {
        }
        // The trigger was created before these transactions, so it survives their rollback and
        // stops each of the three calls. PREVIO must remain alone after every one.
        EXPECT_EQ(filasConfirmadas("ProductoModel"), 1);
        ASSERT_EQ(productos().size(), 1u);
        EXPECT_EQ(productos().front().codigoPrincipal, "PREVIO");
    }
    // The database goes on working.
    run(Database().agregarProducto(productoImportado("DESPUES")));
    EXPECT_EQ(productos().size(), 2u);
}

}  // namespace database_list_import_test
