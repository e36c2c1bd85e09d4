#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTimer>

#include "service/storage/storage_run.h"
#include "support/db_fixture.h"
#include "support/owner_thread_now.h"
#include "utils/online_flag.h"

namespace database_list_import_test {

using kestrova::test::run;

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

ClienteModel clienteImportado(const QString& identificacion, const QString& nombre = "Cliente") {
    ClienteModel c;
    c.nombre = nombre;
    c.identificacion = identificacion;
    c.estado = "ACT";
    c.tipoReceptor = "01";
    return c;
}

std::vector<ProductoModel> listaDeImportacion(int n) {
    std::vector<ProductoModel> lista;
    for (int i = 0; i < n; ++i) lista.push_back(productoImportado(QString("IMP-%1").arg(i)));
    return lista;
}

// Rows committed to the file, as another connection (another process) sees them.
int64_t filasConfirmadas(const QString& table) {
    sqlite3* db = nullptr;
    int64_t n = -1;
    if (sqlite3_open_v2(QFile::encodeName(DbFixture::databaseFile()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = ("SELECT count(*) FROM \"" + table + "\"").toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return n;
}

class DatabaseListImportTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override {
        return {&ProductoModel::schema(), &ClienteModel::schema()};
    }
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
    reloj.setInterval(0);
    QObject::connect(&reloj, &QTimer::timeout, [&] {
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
    EXPECT_TRUE(std::is_sorted(avances.begin(), avances.end()));
    EXPECT_EQ(avances.back(), std::size_t(n));
    EXPECT_EQ(productos().size(), std::size_t(n));
}

TEST_F(DatabaseListImportTest, WritesStartedDuringTheImportLandAfterItIntact) {
    run(Database().agregarProducto(productoImportado("PREVIO", "antes")));
    ProductoModel previo = productos().front();
    const Database::Handle h = handle();

    const int n = 3000;
    std::optional<QCoro::Task<void>> alta, cambio;
    bool altaVistaAntesDelCommit = false;
    QTimer reloj;
    reloj.setInterval(0);
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        if (!importOpen(h)) return;
        if (!alta) {
            // A customer added (a synchronous write) and a product edited (a queued write).
            alta.emplace(Database().agregarCliente(clienteImportado("8-1-1", "Durante")));
            previo.descripcion = "editado durante";
            cambio.emplace(Database().actualizarProducto(previo));
            return;
        }
        if (filasConfirmadas("ClienteModel") != 0) altaVistaAntesDelCommit = true;
    });
    reloj.start();
    const ImportacionProductos r = run(Database().importarProductos(listaDeImportacion(n)));
    reloj.stop();
    ASSERT_TRUE(alta && cambio);
    run(std::move(*alta));
    run(std::move(*cambio));

    EXPECT_EQ(r.guardados, n);
    EXPECT_FALSE(altaVistaAntesDelCommit);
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
        QTimer::singleShot(0, &contexto, [&] {
            onOwnerThreadNow(h, [&](DbHandle& d) {
                ASSERT_TRUE(d.writes().slicedOpen());
                if (cerrar) {
                    d.close(false);
                } else {
                    d.writeTxnSync([&] {
                        ProductoModel p = productoImportado("INTRUSO");
                        productoModels(d).put(p);
                    });
                }
            });
            confirmadasAlIrrumpir = filasConfirmadas("ProductoModel");
            hecho = true;
        });
        const ImportacionProductos r = run(Database().importarProductos(listaDeImportacion(2000)));
        EXPECT_TRUE(hecho);
        EXPECT_EQ(r.guardados, 2000);
        EXPECT_EQ(confirmadasAlIrrumpir, cerrar ? 2000 : 2001);
        if (cerrar) Database::resetForTesting();
        EXPECT_EQ(productos().size(), cerrar ? 2000u : 2001u);
    }
}

TEST_F(DatabaseListImportTest, RefusedRowsInALaterSliceAreNamedAndNothingIsCommitted) {
    run(Database().agregarProducto(productoImportado("IMP-1700", "ya guardado")));
    run(Database().agregarCliente(clienteImportado("C-1200", "ya guardado")));

    const ImportacionProductos r = run(Database().importarProductos(listaDeImportacion(2000)));
    EXPECT_EQ(r.guardados, 0);
    ASSERT_EQ(r.rechazados.size(), 1u);
    EXPECT_EQ(r.rechazados[0].posicion, 1700);
    EXPECT_EQ(r.rechazados[0].codigoPrincipal, "IMP-1700");
    EXPECT_EQ(filasConfirmadas("ProductoModel"), 1);

    // The workbooks' list stores name every refused row, and the slices before them are rolled back.
    std::vector<ClienteModel> clientes;
    for (int i = 0; i < 2000; ++i) clientes.push_back(clienteImportado(QString("C-%1").arg(i)));
    clientes[1900].identificacion = "C-5";
    std::vector<ProductoModel> productosLista = listaDeImportacion(2000);
    const auto cases = {
        std::function<QCoro::Task<void>()>{
            [productosLista] { return Database().agregarProductosLista(productosLista); }},
        std::function<QCoro::Task<void>()>{[clientes] { return Database().agregarClientesLista(clientes); }}};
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
    lista[100].codigoPrincipal = "PREVIO";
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
        EXPECT_EQ(filasConfirmadas("ProductoModel"), 1);
        ASSERT_EQ(productos().size(), 1u);
        EXPECT_EQ(productos().front().codigoPrincipal, "PREVIO");
    }
    // The database goes on working.
    run(Database().agregarProducto(productoImportado("DESPUES")));
    EXPECT_EQ(productos().size(), 2u);
}

// An operation started while an import is being written runs after it: a read never sees rows of
// an import that is then rolled back.
TEST_F(DatabaseListImportTest, AReadStartedDuringAnImportSeesNothingOfAnImportRolledBack) {
    run(Database().agregarProducto(productoImportado("PREVIO")));
    const Database::Handle h = handle();
    // The last row clashes with the stored one: the whole list is rolled back at its end.
    std::vector<ProductoModel> lista = listaDeImportacion(3000);
    lista.back().codigoPrincipal = "PREVIO";
    std::optional<QCoro::Task<std::vector<ProductoModel>>> lectura;
    QTimer reloj;
    reloj.setInterval(0);
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        if (!lectura && importOpen(h)) lectura.emplace(Database().obtenerProductos());
    });
    reloj.start();
    const ImportacionProductos r = run(Database().importarProductos(lista));
    reloj.stop();
    ASSERT_TRUE(lectura);
    EXPECT_EQ(r.guardados, 0);
    ASSERT_EQ(r.rechazados.size(), 1u);
    const std::vector<ProductoModel> vistos = run(std::move(*lectura));
    ASSERT_EQ(vistos.size(), 1u);
    EXPECT_EQ(vistos.front().codigoPrincipal, "PREVIO");
}

// Writes queued on the connection while an import is open commit before the operations that waited
// for the import run, so those see them, in the order they started.
TEST_F(DatabaseListImportTest, OperationsThatWaitedForAnImportRunAfterTheWritesQueuedBeforeThem) {
    const Database::Handle h = handle();
    std::optional<QFuture<void>> escrita;
    std::optional<QCoro::Task<int64_t>> operacion;
    QTimer reloj;
    reloj.setInterval(0);
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        if (escrita || !importOpen(h)) return;
        escrita = onOwnerThreadNow(h, [](DbHandle& d) {
            return d.writeTxnAsync([&d] {
                ClienteModel c = clienteImportado("8-1-1", "En cola");
                clienteModels(d).put(c);
            });
        });
        // What another connection finds committed when the operation runs.
        operacion.emplace(onStorage([](DbHandle&) { return filasConfirmadas("ClienteModel"); }));
    });
    reloj.start();
    const ImportacionProductos r = run(Database().importarProductos(listaDeImportacion(3000)));
    reloj.stop();
    ASSERT_TRUE(escrita && operacion);
    EXPECT_EQ(r.guardados, 3000);
    EXPECT_EQ(run(std::move(*operacion)), 1);
    EXPECT_TRUE(escrita->isFinished());
}

// The connection's database may hold `pages` more pages from now on: a full disk, as SQLite sees it.
void limitarPaginas(DbHandle& h, int64_t pages) {
    int64_t now = 0;
    h.forEachRow("PRAGMA page_count", {}, [&](sqlite3_stmt* row) { now = sqlite3_column_int64(row, 0); });
    h.forEachRow("PRAGMA max_page_count = " + QString::number(now + pages), {}, [](sqlite3_stmt*) {});
}

void sinLimiteDePaginas(DbHandle& h) {
    h.forEachRow("PRAGMA max_page_count = 1073741823", {}, [](sqlite3_stmt*) {});
}

// A full disk mid-way makes SQLite undo the whole transaction by itself: the import fails as a
// whole, and none of the rows after the failure is committed on its own.
TEST_F(DatabaseListImportTest, AFullDiskMidImportFailsTheWholeListAndCommitsNoRowAlone) {
    run(Database().agregarProducto(productoImportado("PREVIO")));
    onStorageNow([](DbHandle& h) { limitarPaginas(h, 40); });
    try {
        run(Database().importarProductos(listaDeImportacion(3000)));
        ADD_FAILURE() << "expected the full disk";
    } catch (const RegistroRechazado& e) {
        ADD_FAILURE() << "a full disk is no refusal of rows: " << e.what();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code() & 0xff, SQLITE_FULL) << e.what();
        // Said in the user's words: what was not saved, and that nothing saved was lost.
        EXPECT_TRUE(e.motivo().startsWith("No queda espacio en el disco: no se guardó")) << e.what();
        EXPECT_TRUE(e.motivo().contains("No se perdió nada")) << e.what();
    }
    onStorageNow([](DbHandle& h) { sinLimiteDePaginas(h); });
    EXPECT_EQ(filasConfirmadas("ProductoModel"), 1);
    ASSERT_EQ(productos().size(), 1u);
    run(Database().agregarProducto(productoImportado("DESPUES")));
    EXPECT_EQ(productos().size(), 2u);
}

// After SQLite undid a transaction by itself, the statements its body still runs are refused: else
// each would commit alone, outside the transaction that failed.
TEST_F(DatabaseListImportTest, AWriteAfterSQLiteUndidTheTransactionIsRefusedAndNeverCommitsAlone) {
    run(Database().agregarCliente(clienteImportado("PREVIO")));
    struct Seen {
        bool full = false;
        QString afterwards;  // the refusal of the write tried after the full disk
        QString commit;
    };
    const Seen seen = onStorageNow([](DbHandle& h) {
        Seen s;
        limitarPaginas(h, 8);
        try {
            h.writeTxnSync([&] {
                try {
                    for (int i = 0; i < 100000; ++i) {
                        ClienteModel c = clienteImportado(QString("LLENO-%1").arg(i), QString(400, u'x'));
                        clienteModels(h).put(c);
                    }
                } catch (const DatabaseError& e) {
                    s.full = (e.code() & 0xff) == SQLITE_FULL;
                }
                sinLimiteDePaginas(h);
                try {
                    ClienteModel c = clienteImportado("DESPUES");
                    clienteModels(h).put(c);
                } catch (const DatabaseError& e) {
                    s.afterwards = e.message();
                }
            });
        } catch (const DatabaseError& e) {
            s.commit = e.message();
        }
        return s;
    });
    EXPECT_TRUE(seen.full);
    EXPECT_EQ(seen.afterwards, "La transacción de escritura se deshizo tras un fallo anterior");
    EXPECT_FALSE(seen.commit.isEmpty());
    EXPECT_EQ(filasConfirmadas("ClienteModel"), 1);
    const std::vector<ClienteModel> clientes = run(Database().obtenerClientes());
    ASSERT_EQ(clientes.size(), 1u);
    EXPECT_EQ(clientes.front().identificacion, "PREVIO");
}

}  // namespace database_list_import_test
