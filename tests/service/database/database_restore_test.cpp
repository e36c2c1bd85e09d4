// Restoring a backup: what is swapped in is checked first, read whole through SQLite, swapped under a
// journal that the next start finishes or undoes, and never brings back an invoice number in use.
#include <sqlite3.h>

#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "helper/master_key.h"
#include "model/collections.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issued_number_record.h"
#include "service/fiscal/issuing_guard.h"
#include "service/numbered_documents.h"
#include "service/storage/restore_swap.h"
#include "support/db_fixture.h"
#include "utils/worker_thread.h"

// Everything of this file in a namespace of its own: the tests of a folder are compiled together.
namespace database_restore {

using kestrova::test::run;
using kestrova::test::spinUntil;
using namespace numbered_documents;

QString scratch(const QString& name) {
    return scratchIn("scratch", name);
}

void removeWithSideFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + suffix);
}

// A copy of the current backup, changed by `sql` run straight on it.
QString alteredBackup(const QString& name, const QString& sql) {
    const QString path = scratch(name);
    removeWithSideFiles(path);
    EXPECT_TRUE(QFile::copy(Database::backupPath(), path));
    rawExec(path, sql);
    return path;
}

// A copy of the current backup in WAL mode whose last write, a TestRecord with the SQL value
// `codigo`, is in its log only, as another copy of the application may leave it.
QString backupWithALog(const QString& codigo) {
    const QString picked = scratch("con-wal.sqlite");
    const QString copy = scratch("copia.sqlite");
    removeWithSideFiles(picked);
    removeWithSideFiles(copy);
    EXPECT_TRUE(QFile::copy(Database::backupPath(), copy));
    sqlite3* writer = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(copy).constData(), &writer), SQLITE_OK);
    const QByteArray sql = ("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                            "INSERT INTO \"TestRecord\" (codigo) VALUES (" +
                            codigo + ");")
                               .toUtf8();
    EXPECT_EQ(sqlite3_exec(writer, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(writer);
    EXPECT_TRUE(QFile::copy(copy, picked));
    EXPECT_TRUE(QFile::copy(copy + "-wal", picked + "-wal"));
    sqlite3_close(writer);
    return picked;
}

QStringList numbersStored() {
    QStringList out;
    for (const VentaModel& v : DbFixture::onStorageNow([](DbHandle& h) { return ventaModels(h).findAll(); }))
        out << v.numeroFactura.value_or("-");
    out.sort();
    return out;
}

std::string restoreError(const QString& file) {
    try {
        run(Database().restoreDB(file));
    } catch (const DatabaseError& e) {
        return e.message().toStdString();
    }
    return "(restored)";
}

class RestoreTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override {
        std::vector<const SchemaInfo*> schemas = testSchemas();
        schemas.push_back(&TiendaModel::schema());
        schemas.push_back(&VentaModel::schema());
        return schemas;
    }
    void TearDown() override {
        restore_swap::setSizeLimitForTesting(restore_swap::kDefaultSizeLimit);
        QFile::remove(Database::backupPath());
        QDir(scratch("")).removeRecursively();
        DbFixture::TearDown();
        removeSwapFiles();
    }
    static constexpr const char* kSwapFiles[] = {
        ".restore",        ".previous",           ".restore-journal",
        ".restore.sqlite", ".restore.sqlite-wal", ".restore.sqlite-shm"};
    static void removeSwapFiles() {
        for (const char* suffix : kSwapFiles) QFile::remove(databaseFile() + suffix);
    }
    static void expectNoSwapLeftovers() {
        for (const char* suffix : kSwapFiles)
            EXPECT_FALSE(QFileInfo::exists(databaseFile() + suffix)) << suffix;
    }
};

class RestoreSequenceTest : public RestoreTest {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
};

TEST_F(RestoreSequenceTest, TheNextSaleAfterARestoreTakesTheNextUnusedNumber) {
    putStore("001-002-1");
    run(Database().createBackUp());
    for (int numero = 1; numero <= 3; ++numero) run(Database().agregarVentaConSecuencial(sale(numero)));
    ASSERT_EQ(storedSequence(), "001-002-4");

    ASSERT_TRUE(run(Database().restoreDB(Database::backupPath())));
    // The backup had no sales, but the three issued since are kept, and its sequence is not taken:
    // 1 to 3 are in use.
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return ventaModels(h).count(); }), 3);
    EXPECT_EQ(storedSequence(), "001-002-4");
    EXPECT_THROW(run(Database().agregarVentaConSecuencial(sale(1))), DatabaseError);
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return ventaModels(h).count(); }), 3);
    run(Database().agregarVentaConSecuencial(sale(4)));
    EXPECT_EQ(storedSequence(), "001-002-5");
}

std::vector<QString> productCodesFound(const QString& text) {
    std::vector<QString> out;
    for (const ProductoModel& p : run(Database().obtenerProductos(text))) out.push_back(p.codigoPrincipal);
    return out;
}

TEST_F(RestoreSequenceTest, TheProductSearchIndexComesBackWithTheBackupAndNoForeignVirtualTable) {
    ProductoModel p;
    p.descripcion = "Avena en hojuelas";
    p.codigoPrincipal = "AV-1";
    p.estado = "ACT";
    run(Database().agregarProducto(p));
    run(Database().createBackUp());
    ProductoModel changed = onStorageNow([](DbHandle& h) { return productoModels(h).findAll(); }).front();
    changed.descripcion = "Granola";
    run(Database().actualizarProducto(changed));
    ASSERT_TRUE(productCodesFound("avena").empty());

    QString backupFile = Database::backupPath();
    ASSERT_TRUE(run(Database().restoreDB(backupFile)));
    EXPECT_EQ(productCodesFound("avena en"), std::vector<QString>{"AV-1"});
    EXPECT_TRUE(productCodesFound("granola").empty());
    // Short texts, answered by the index's vocabulary: it is the restored index's own.
    EXPECT_EQ(productCodesFound("1"), std::vector<QString>{"AV-1"});
    EXPECT_EQ(productCodesFound("av"), std::vector<QString>{"AV-1"});
    EXPECT_TRUE(productCodesFound("gr").empty());
    EXPECT_EQ(run(Database().buscarPorBarcode("v-")).value_or(ProductoModel{}).codigoPrincipal, "AV-1");

    // A backup of a version without the index comes in, and its products are found.
    backupFile = alteredBackup("sin-indice.sqlite", R"(DROP TABLE "ProductoModel_texto")");
    ASSERT_TRUE(run(Database().restoreDB(backupFile)));
    EXPECT_EQ(productCodesFound("hojuelas"), std::vector<QString>{"AV-1"});

    // A backup of an earlier version, its index without end marks, comes in and is re-indexed.
    backupFile = alteredBackup("indice-anterior.sqlite", R"(DROP TABLE "ProductoModel_texto";
        CREATE VIRTUAL TABLE "ProductoModel_texto" USING fts5(t0, t1, tokenize='trigram case_sensitive 1');
        INSERT INTO "ProductoModel_texto" (rowid, t0, t1) SELECT id, lower(descripcion), lower(codigoPrincipal)
        FROM "ProductoModel")");
    ASSERT_TRUE(run(Database().restoreDB(backupFile)));
    EXPECT_EQ(productCodesFound("s"), std::vector<QString>{"AV-1"});
    EXPECT_EQ(productCodesFound("-1"), std::vector<QString>{"AV-1"});

    // A vocabulary kept in the file is a virtual table like any other: refused.
    run(Database().createBackUp());
    backupFile = alteredBackup("vocabulario.sqlite",
                               R"(CREATE VIRTUAL TABLE vocab USING fts5vocab("ProductoModel_texto", 'row'))");
    EXPECT_NE(restoreError(backupFile).find("vocab"), std::string::npos);

    // Any other virtual table is refused, as are triggers and views.
    run(Database().createBackUp());
    backupFile = alteredBackup("virtual.sqlite", R"(CREATE VIRTUAL TABLE otra USING fts5(x))");
    const std::string error = restoreError(backupFile);
    EXPECT_NE(error.find("otra"), std::string::npos) << error;
    EXPECT_EQ(productCodesFound("hojuelas"), std::vector<QString>{"AV-1"});
    expectNoSwapLeftovers();
}

// A backup written before deleted products were remembered lacks their collection: it comes in, with
// none remembered. A backup without any other collection is refused.
TEST_F(RestoreSequenceTest, ABackupWithoutTheDeletedProductsComesInWithNoneRemembered) {
    ProductoModel p;
    p.descripcion = "Avena";
    p.codigoPrincipal = "AV-1";
    p.estado = "ACT";
    run(Database().agregarProducto(p));
    run(Database().eliminarProducto(
        onStorageNow([](DbHandle& h) { return productoModels(h).findAll(); }).front().id.value()));
    ASSERT_EQ(run(Database().obtenerCodigosBorrados()), QSet<QString>{"AV-1"});
    run(Database().createBackUp());

    QString backupFile = alteredBackup("sin-borrados.sqlite", R"(DROP TABLE "ProductoBorradoModel")");
    ASSERT_TRUE(run(Database().restoreDB(backupFile)));
    EXPECT_TRUE(run(Database().obtenerCodigosBorrados()).isEmpty());
    run(Database().agregarProducto(p));
    run(Database().eliminarProducto(
        onStorageNow([](DbHandle& h) { return productoModels(h).findAll(); }).front().id.value()));
    EXPECT_EQ(run(Database().obtenerCodigosBorrados()), QSet<QString>{"AV-1"});

    run(Database().createBackUp());
    backupFile = alteredBackup("sin-tipos.sqlite", R"(DROP TABLE "TipoPagoModel")");
    const std::string error = restoreError(backupFile);
    EXPECT_NE(error.find("le falta la colección TipoPagoModel"), std::string::npos) << error;
    expectNoSwapLeftovers();
}

TEST_F(RestoreSequenceTest, ABackupFurtherAlongOrOfAnotherSeriesKeepsItsOwnSequence) {
    putStore("001-002-10");
    run(Database().createBackUp());
    struct Case {
        const char* live;
        const char* expected;
    };
    for (const Case& c : {Case{"001-002-7", "001-002-10"}, Case{"001-003-50", "001-002-10"}}) {
        putStore(c.live);
        ASSERT_TRUE(run(Database().restoreDB(Database::backupPath())));
        EXPECT_EQ(storedSequence(), c.expected) << c.live;
    }
}

TEST_F(RestoreTest, AFileWithItsDataPartlyInItsLogComesInWhole) {
    storeCodes({"respaldo"});
    run(Database().createBackUp());
    // Another copy of the application left the file in WAL mode with its last write in the log only.
    const QString picked = backupWithALog("'solo-en-el-log'");
    ASSERT_GT(QFileInfo(picked + "-wal").size(), 0);

    storeCodes({"posterior"});
    ASSERT_TRUE(run(Database().restoreDB(picked)));
    EXPECT_EQ(storedCodes(), (QStringList{"respaldo", "solo-en-el-log"}));
    // The picked file is only read.
    EXPECT_GT(QFileInfo(picked + "-wal").size(), 0);
    expectNoSwapLeftovers();
}

TEST_F(RestoreTest, RefusesAStructureThatWouldNotReadBackNamingTheCollection) {
    storeCodes({"vigente"});
    run(Database().createBackUp());
    struct Case {
        const char* name;
        QString sql;
        const char* named;  // what the error must name
    };
    const Case cases[] = {
        {"a column the schema reads is missing", R"(ALTER TABLE "TestRecord" DROP COLUMN "texto")",
         "TestRecord"},
        {"a link column is missing", R"(ALTER TABLE "TestRecord" DROP COLUMN "link_owner")", "TestRecord"},
        {"an unknown column that every write would have to fill",
         R"(ALTER TABLE "TestOwner" RENAME TO viejo;
            CREATE TABLE "TestOwner" (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre TEXT, extra TEXT NOT NULL);
            DROP TABLE viejo;)",
         "TestOwner"},
        {"a view", R"(CREATE VIEW todo AS SELECT * FROM "TestRecord")", "vistas"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString backupFile = alteredBackup(QString("alterada-%1.sqlite").arg(n++), c.sql);
        const std::string error = restoreError(backupFile);
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        EXPECT_EQ(storedCodes(), QStringList{"vigente"});
        expectNoSwapLeftovers();
    }
    // An unknown column that may stay empty is no harm: a newer version may have added it.
    const QString nuevaColumna =
        alteredBackup("nueva-columna.sqlite", R"(ALTER TABLE "TestRecord" ADD COLUMN nueva TEXT)");
    EXPECT_TRUE(run(Database().restoreDB(nuevaColumna)));
}

TEST_F(RestoreSequenceTest, RefusesARecordThatWouldNotReadBackNamingTheCollection) {
    ClienteModel c;
    c.id = 7;
    c.nombre = "Constructora Istmo";
    c.identificacion = "8-123-456";
    run(Database().agregarCliente(c));
    VentaModel v = sale(1);
    onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { ventaModels(h).put(v); }); });
    run(Database().createBackUp());
    struct Case {
        const char* name;
        QString sql;
        const char* named;
    };
    const Case cases[] = {
        {"a text that is not UTF-8", R"(UPDATE "ClienteModel" SET nombre = CAST(X'C328' AS TEXT))",
         "ClienteModel"},
        {"sale lines that are not JSON", R"(UPDATE "VentaModel" SET items = '[{')", "VentaModel"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString backupFile = alteredBackup(QString("ilegible-%1.sqlite").arg(n++), c.sql);
        const std::string error = restoreError(backupFile);
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        EXPECT_EQ(run(Database().obtenerClientePorId(7))->nombre, "Constructora Istmo");
        expectNoSwapLeftovers();
    }
}

// A step that runs no statement of its own (a table dropped, the log folded) still beats: every page
// the restore's own connections read or write beats, on the thread reading it only.
TEST_F(RestoreTest, EachPageTheRestoreReadsBeatsOnItsOwnThread) {
    storeCodes({"uno", "dos"});
    run(Database().createBackUp());
    const QString picked = Database::backupPath();
    std::atomic<int> beats = 0;
    const restore_swap::Heartbeat beating([&beats] { ++beats; });
    int64_t pages = 0;
    restore_swap::forEachRow(picked, QStringLiteral("PRAGMA page_count"),
                             [&](sqlite3_stmt* row) { pages = sqlite3_column_int64(row, 0); });
    ASSERT_GT(pages, 1);
    EXPECT_GE(beats.load(), 1);
    beats = 0;
    // A count of the whole schema reads no instruction-heavy statement, only pages.
    restore_swap::forEachRow(picked, QStringLiteral("SELECT count(*) FROM sqlite_master"),
                             [](sqlite3_stmt*) {});
    EXPECT_GE(beats.load(), 1);
    beats = 0;
    QFuture<void> elsewhere = workerThread().run([picked] {
        restore_swap::forEachRow(picked, QStringLiteral("SELECT count(*) FROM sqlite_master"),
                                 [](sqlite3_stmt*) {});
    });
    elsewhere.waitForFinished();
    EXPECT_EQ(beats.load(), 0);
}

TEST_F(RestoreTest, AFileAboveTheSizeLimitIsRefusedBeforeItIsRead) {
    storeCodes({"vigente"});
    run(Database().createBackUp());
    restore_swap::setSizeLimitForTesting(QFileInfo(Database::backupPath()).size() - 1);
    const std::string error = restoreError(Database::backupPath());
    EXPECT_NE(error.find("demasiado grande"), std::string::npos) << error;
    EXPECT_EQ(storedCodes(), QStringList{"vigente"});
    expectNoSwapLeftovers();
}

TEST_F(RestoreTest, AKillAtAnyStepOfTheSwapLeavesTheOldOrTheNewDatabase) {
    // An invoice an earlier clearing archived: the restore brings it back, once however often it is
    // run again after a kill.
    VentaModel archived = sale(10);
    onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { ventaModels(h).put(archived); }); });
    run(Database().clearAllData());
    putStore("001-002-9");
    storeCodes({"respaldo"});
    run(Database().createBackUp());
    storeCodes({"posterior"});
    putStore("001-002-12");
    // An invoice issued after the backup: in every outcome it is there, once.
    VentaModel issued = sale(11);
    onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { ventaModels(h).put(issued); }); });
    const QStringList oldCodes{"respaldo", "posterior"};
    const QStringList newCodes{"respaldo"};
    Database::resetForTesting();
    const QString backup = scratch("respaldo.sqlite");
    ASSERT_TRUE(QFile::copy(Database::backupPath(), backup));
    const QString live = databaseFile();
    const QString before = scratch("vigente.sqlite");
    ASSERT_TRUE(QFile::copy(live, before));

    // Steps 1 to 3 come before the new file has the live name; from step 4 on it has it.
    for (int step = 1; step <= 7; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step));
        Database::resetForTesting();
        removeDatabaseFiles();
        removeSwapFiles();
        ASSERT_TRUE(QFile::copy(before, live));
        QProcess child;
        child.start(kestrova::test::childProgram("restore_kill_child"), {QString::number(step), backup});
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit)
            << child.readAllStandardOutput().toStdString() << child.readAllStandardError().toStdString();

        // The next start.
        EXPECT_EQ(storedCodes(), step < 4 ? oldCodes : newCodes);
        EXPECT_EQ(storedSequence(), "001-002-12");
        const QStringList numbers =
            step < 4 ? QStringList{"0000000011"} : QStringList{"0000000010", "0000000011"};
        EXPECT_EQ(numbersStored(), numbers);
        expectNoSwapLeftovers();
    }
}

TEST_F(RestoreTest, AFailedOpeningOfTheNewFileAtTheNextStartPutsTheOldOneBack) {
    storeCodes({"vigente"});
    Database::resetForTesting();
    // As a killed restore leaves it after its new file reached the live name, but that file is
    // no database at all.
    const QString live = databaseFile();
    ASSERT_TRUE(QFile::rename(live, live + ".previous"));
    {
        QFile f(live);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, '\x5a'));
    }
    {
        QFile f(live + ".restore-journal");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    EXPECT_EQ(storedCodes(), QStringList{"vigente"});
    expectNoSwapLeftovers();
}

// A backup whose name another program linked to the database (or to the application's own files)
// writes nothing through the link: it says why, and the database stays as it was.
TEST_F(RestoreTest, ABackupLinkedToTheDatabaseOrTheApplicationsFilesIsRefused) {
    storeCodes({"A", "B"});
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    const QString datos = QFileInfo(MasterKey::keyFilePath()).absolutePath();
    QDir().mkpath(datos);
    QDir().mkpath(QFileInfo(Database::backupPath()).absolutePath());
    for (const QString& target : {databaseFile(), datos + "/numeros_emitidos.json"}) {
        SCOPED_TRACE(target.toStdString());
        QFile::remove(Database::backupPath());
        ASSERT_TRUE(QFile::link(target, Database::backupPath()));
        try {
            run(Database().createBackUp());
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("No se guardó nada: \"" +
                                                               Database::backupPath() + "\" es un enlace a"))
                << e.what();
        }
        EXPECT_TRUE(QFileInfo(Database::backupPath()).isSymLink());
        EXPECT_FALSE(QFile::exists(Database::backupPath() + ".part"));
    }
    QFile::remove(Database::backupPath());
    EXPECT_EQ(storedCodes().size(), 2);
    // Without the link, the backup is written.
    run(Database().createBackUp());
    EXPECT_GT(QFileInfo(Database::backupPath()).size(), 0);
}

TEST_F(RestoreTest, ANormalExitLeavesTheWholeDataInTheFileAlone) {
    Database::resetForTesting();
    removeDatabaseFiles();
    QProcess child;
    child.start(kestrova::test::childProgram("db_normal_exit_child"), {"en-el-archivo"});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(QFileInfo(databaseFile() + "-wal").size(), 0);
    // A copy of the file taken by hand, without its log, has the record.
    const QString copy = scratch("a-mano.sqlite");
    removeWithSideFiles(copy);
    ASSERT_TRUE(QFile::copy(databaseFile(), copy));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, R"(SELECT "Codigo" FROM "TestRecord")", -1, &stmt, nullptr), SQLITE_OK);
    QStringList codes;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        codes << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_EQ(codes, QStringList{"en-el-archivo"});
}

TEST_F(RestoreTest, RestoreAndClearingWaitForTheExchangeUnderWayAndSaySo) {
    storeCodes({"respaldo"});
    run(Database().createBackUp());
    storeCodes({"vendido"});
    for (const bool restaurar : {true, false}) {
        SCOPED_TRACE(restaurar ? "restore" : "clearing");
        QStringList esperas;
        const auto esperando = [&esperas](const QString& que) { esperas << que; };
        IssuingGuard::Turn issuing = IssuingGuard::tryIssue();
        ASSERT_TRUE(issuing.held());
        issuing.describir(QStringLiteral("la anulación del documento 0000000046"));
        QCoro::Task<void> mantenimiento =
            restaurar ? [](QString f, std::function<void(QString)> e) -> QCoro::Task<void> {
            QCoro::Task<Database::Restauracion> r = Database().restoreDB(std::move(f), std::move(e));
            co_await std::move(r);
        }(Database::backupPath(), esperando)
            : Database().clearAllData(esperando);
        ASSERT_EQ(esperas.size(), 1);
        EXPECT_EQ(esperas[0], restaurar
                                  ? QStringLiteral("Para restaurar una copia de seguridad se espera a que "
                                                   "termine el envío de la anulación del documento "
                                                   "0000000046.")
                                  : QStringLiteral("Para borrar los datos se espera a que termine el "
                                                   "envío de la anulación del documento 0000000046."));
        // Nothing is touched while the exchange is out.
        EXPECT_FALSE(spinUntil([&] { return mantenimiento.isReady(); }, std::chrono::milliseconds(100)));
        EXPECT_EQ(storedCodes(), restaurar ? (QStringList{"respaldo", "vendido"}) : QStringList{"respaldo"});
        expectNoSwapLeftovers();
        issuing.release();
        run(std::move(mantenimiento));
        EXPECT_EQ(storedCodes(), restaurar ? QStringList{"respaldo"} : QStringList{});
    }
}

QCoro::Task<QString> issueAfterwards() {
    QCoro::Task<IssuingGuard::Turn> asking = IssuingGuard::issue();
    const IssuingGuard::Turn turn = co_await std::move(asking);
    // What a document issued now would be stored in.
    QCoro::Task<std::vector<TestRecord>> reading =
        onStorage([](DbHandle& h) { return h.collection<TestRecord>().findAll(); });
    QStringList codes;
    for (const auto& r : co_await std::move(reading)) codes << r.codigo;
    co_return codes.join(u',');
}

TEST_F(RestoreTest, IssuingWaitsWhileARestoreRunsThenWorksOnTheRestoredData) {
    storeCodes({"respaldo"});
    run(Database().createBackUp());
    storeCodes({"vendido"});
    // The swap is held at its first step for as long as the test looks.
    auto held = std::make_shared<std::atomic<bool>>(true);
    restore_swap::setStepHookForTesting([held](int step) {
        while (step == 1 && held->load()) QThread::yieldCurrentThread();
    });
    QCoro::Task<Database::Restauracion> restoring = Database().restoreDB(Database::backupPath());
    QCoro::Task<QString> issuing = issueAfterwards();
    EXPECT_FALSE(spinUntil([&] { return issuing.isReady(); }, std::chrono::milliseconds(200)));
    EXPECT_TRUE(IssuingGuard::isHeldOff());
    held->store(false);
    EXPECT_TRUE(run(std::move(restoring)));
    restore_swap::setStepHookForTesting({});
    EXPECT_EQ(run(std::move(issuing)), "respaldo");
}

// -- what a restore keeps, and what it builds again instead of taking from the file

VentaModel soldWithLine(int numero, int64_t producto, int64_t cantidad) {
    VentaModel v = sale(numero);
    v.estado = almacenado(EstadoDocumento::autorizada);
    ProductItemModel linea;
    linea.id = producto;
    linea.cantidad = cantidad;
    linea.descripcion = "Avena";
    linea.precioUnitario = 1.5;
    v.items = {linea};
    return v;
}

int64_t soldOf(int64_t producto) {
    const QDateTime now = QDateTime::currentDateTime();
    for (const ProductItemModel& p : run(Database().productosVendidos(now, now)))
        if (p.id == producto) return p.cantidad.value_or(0);
    return 0;
}

TEST_F(RestoreSequenceTest, DocumentsIssuedAfterTheBackupAreKeptAndCounted) {
    putStore("001-002-1");
    run(Database().agregarVentaConSecuencial(sale(1)));
    run(Database().createBackUp());
    VentaModel nota = sale(3);
    nota.tipoDocumento = VentaModel::kTipoNotaCredito;
    run(Database().agregarVentaConSecuencial(sale(2)));
    run(Database().agregarVentaConSecuencial(nota));
    // A sale without a number (never issued) is not a fiscal document.
    VentaModel sinNumero = sale(0);
    sinNumero.numeroFactura = std::nullopt;
    onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { ventaModels(h).put(sinNumero); }); });

    const Database::Restauracion restored = run(Database().restoreDB(Database::backupPath()));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored.documentosConservados, 2);
    EXPECT_EQ(numbersStored(), (QStringList{"0000000001", "0000000002", "0000000003"}));
    const auto kept = onStorageNow([](DbHandle& h) {
        return ventaModels(h).where(Filter::equalTo("numeroFactura", QString("0000000003"))).findFirst();
    });
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->esNotaCredito());
    EXPECT_EQ(kept->cufe, "CUFE-0000000003");
    EXPECT_EQ(storedSequence(), "001-002-4");
    expectNoSwapLeftovers();

    // Restored again, nothing is doubled; a backup that holds them all keeps nothing more.
    const Database::Restauracion again = run(Database().restoreDB(Database::backupPath()));
    EXPECT_EQ(again.documentosConservados, 2);
    EXPECT_EQ(numbersStored(), (QStringList{"0000000001", "0000000002", "0000000003"}));
    run(Database().createBackUp());
    EXPECT_EQ(run(Database().restoreDB(Database::backupPath())).documentosConservados, 0);
    EXPECT_EQ(numbersStored(), (QStringList{"0000000001", "0000000002", "0000000003"}));
}

TEST_F(RestoreSequenceTest, TheSalesLinesAndTheTextIndexAreBuiltFromTheRestoredRecords) {
    ProductoModel p;
    p.descripcion = "Avena en hojuelas";
    p.codigoPrincipal = "AV-1";
    p.estado = "ACT";
    run(Database().agregarProducto(p));
    const int64_t producto =
        *onStorageNow([](DbHandle& h) { return productoModels(h).findAll(); }).front().id;
    putStore("001-002-1");
    run(Database().agregarVentaConSecuencial(soldWithLine(1, producto, 7)));
    ASSERT_EQ(soldOf(producto), 7);
    run(Database().createBackUp());

    struct Case {
        const char* name;
        QString sql;
    };
    const Case cases[] = {
        {"a doctored line table", QStringLiteral(R"(UPDATE "_ventaLineas1" SET cantidad = 35007;
             INSERT INTO "_ventaLineas1" SELECT "fechaCreacion", venta + 1000, orden, producto, 5 FROM "_ventaLineas1")")},
        {"an index whose row lies about the product",
         QStringLiteral(R"(UPDATE "ProductoModel_texto" SET f0 = 'chocolate' || char(3, 3))")},
        {"garbage inside the index",
         QStringLiteral(
             R"(UPDATE "ProductoModel_texto_data" SET block = zeroblob(length(block)) WHERE id > 10;
             UPDATE "ProductoModel_texto_data" SET block = randomblob(40) WHERE id = 10)")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString backupFile = alteredBackup(QString("derivada-%1.sqlite").arg(n++), c.sql);
        ASSERT_TRUE(run(Database().restoreDB(backupFile)));
        EXPECT_EQ(soldOf(producto), 7);
        EXPECT_EQ(productCodesFound("hojuelas"), std::vector<QString>{"AV-1"});
        EXPECT_EQ(productCodesFound("av"), std::vector<QString>{"AV-1"});
        EXPECT_TRUE(productCodesFound("chocolate").empty());
        expectNoSwapLeftovers();
    }
}

// The file's integrity is checked in the copy once the derived tables are dropped: a damage among the
// records' own pages or indexes is refused there, even one that only dropping a derived table shows.
TEST_F(RestoreSequenceTest, ADamagedFileIsRefusedWhereverTheDamageLies) {
    putStore("001-002-1");
    for (int numero = 1; numero <= 3; ++numero) run(Database().agregarVentaConSecuencial(sale(numero)));
    ProductoModel p;
    p.descripcion = "Avena en hojuelas";
    p.codigoPrincipal = "AV-1";
    p.estado = "ACT";
    run(Database().agregarProducto(p));
    run(Database().createBackUp());
    // Issued after the backup: kept whatever the restore does.
    run(Database().agregarVentaConSecuencial(sale(4)));
    const QStringList live = numbersStored();

    struct Case {
        const char* name;
        QString sql;
        const char* said;  // in the refusal, when the case fixes it
    };
    const Case cases[] = {
        // Every record reads back, but the index the numbers are looked up by holds other values.
        {"an index of the sales out of step with them", QStringLiteral(R"(PRAGMA writable_schema=ON;
             UPDATE sqlite_master SET sql = replace(sql, '("numeroFactura")', '("cufe")')
             WHERE type = 'index' AND name = 'VentaModel_numeroFactura')"),
         "dañado"},
        // A derived table that owns the products' pages: dropping it frees them under the records.
        {"a derived table sharing the products' pages", QStringLiteral(R"(PRAGMA writable_schema=ON;
             UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM sqlite_master WHERE name = 'ProductoModel')
             WHERE name = 'ProductoModel_texto_docsize')"),
         nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString backupFile = alteredBackup(QString("danada-%1.sqlite").arg(n++), c.sql);
        const std::string error = restoreError(backupFile);
        EXPECT_NE(error, "(restored)");
        EXPECT_NE(error.find("no es una copia de seguridad válida"), std::string::npos) << error;
        if (c.said) {
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
        }
        EXPECT_EQ(numbersStored(), live);
        EXPECT_EQ(productCodesFound("hojuelas"), std::vector<QString>{"AV-1"});
        expectNoSwapLeftovers();
    }
}

// A large file's records are read back by two threads, each taking a part of the largest collection:
// a record that would not read back is refused wherever it lies.
TEST_F(RestoreSequenceTest, EveryRecordOfALargeFileIsReadBackWhereverItLies) {
    run(Database().createBackUp());
    const QString many = QStringLiteral(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n
        WHERE i < 30000) INSERT INTO "VentaModel" (id, items) SELECT 1000 + i, '[]' FROM n;)");
    struct Case {
        const char* name;
        const char* sql;
        bool restored;
    };
    const Case cases[] = {
        {"every record readable", "", true},
        {"the first record", R"(UPDATE "VentaModel" SET items = '[{' WHERE id = 1001)", false},
        {"a record in the middle", R"(UPDATE "VentaModel" SET items = '[{' WHERE id = 16000)", false},
        {"the last record", R"(UPDATE "VentaModel" SET items = '[{' WHERE id = 31000)", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString backupFile = alteredBackup(QString("grande-%1.sqlite").arg(n++), many + c.sql);
        const std::string error = restoreError(backupFile);
        if (c.restored) {
            EXPECT_EQ(error, "(restored)");
            EXPECT_EQ(numbersStored().size(), 30000);
            onStorageNow([](DbHandle& h) { h.writeTxnSync([&] { ventaModels(h).clear(); }); });
        } else {
            EXPECT_NE(error.find("VentaModel"), std::string::npos) << error;
            EXPECT_NE(error.find("ilegible"), std::string::npos) << error;
            EXPECT_TRUE(numbersStored().isEmpty());
        }
        expectNoSwapLeftovers();
    }
}

// The window is told the restore's progress in tenths of a percent, from 0 to 100, never going back
// however its steps tell it (the copy, the check and the building, the carry-over).
TEST_F(RestoreSequenceTest, TheProgressOnlyMovesOnInTenthsUpToItsEnd) {
    putStore("001-002-1");
    for (int numero = 1; numero <= 3; ++numero) run(Database().agregarVentaConSecuencial(sale(numero)));
    run(Database().createBackUp());
    const QString grande = alteredBackup("progreso.sqlite", QStringLiteral(R"(WITH RECURSIVE n(i) AS (SELECT 1
        UNION ALL SELECT i + 1 FROM n WHERE i < 30000) INSERT INTO "VentaModel" (id, items, "numeroFactura")
        SELECT 1000 + i, '[]', printf('%010d', 100 + i) FROM n;)"));
    std::vector<double> seen;
    Database::setUpgradeProgress([&seen](double percent) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        seen.push_back(percent);
    });
    ASSERT_TRUE(run(Database().restoreDB(grande)));
    spinUntil([&] { return !seen.empty() && seen.back() == 100; });
    Database::setUpgradeProgress({});
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end()) << "a figure told twice";
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](double p) { return p != std::floor(p); }))
        << "only whole percents were told";
    EXPECT_EQ(numbersStored().size(), 30003);
    expectNoSwapLeftovers();
}

TEST_F(RestoreSequenceTest, TheSequenceGoesPastTheRestoredSalesTheLiveOneAndEveryNumberIssued) {
    putStore("001-002-1");
    for (int numero = 1; numero <= 6; ++numero) run(Database().agregarVentaConSecuencial(sale(numero)));
    // A file whose store was set back behind its own sales.
    run(Database().createBackUp());
    const QString behind =
        alteredBackup("atrasada.sqlite", R"(UPDATE "TiendaModel" SET secuencial = '001-002-2')");
    struct Case {
        const char* name;
        std::function<void()> live;
        const char* expected;
    };
    const Case cases[] = {
        // The live data of another series and with no sales: the restored sales alone decide.
        {"the restored sales",
         [] {
             onStorageNow([](DbHandle& h) { h.writeTxnSync([&] { ventaModels(h).clear(); }); });
             putStore("001-003-1");
             IssuedNumberRecord::forgetForTesting();
         },
         "001-002-7"},
        // Numbers issued since, recorded outside the database, whatever the live data says.
        {"the installation's record",
         [] {
             putStore("001-003-1");
             IssuedNumberRecord::note(Secuencial::parse("001-002-11"));
         },
         "001-002-12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.live();
        ASSERT_TRUE(run(Database().restoreDB(behind)));
        EXPECT_EQ(storedSequence(), c.expected);
    }
}

TEST_F(RestoreTest, ALogTheCloseCouldNotFoldStopsTheSwapAndLosesNothing) {
    storeCodes({"respaldo"});
    run(Database().createBackUp());
    // Another reader keeps its snapshot open: the close cannot fold what is written after it.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile()).constData(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, R"(BEGIN; SELECT count(*) FROM "TestRecord")", nullptr, nullptr, nullptr),
              SQLITE_OK);
    storeCodes({"solo-en-el-log"});
    const std::string error = restoreError(Database::backupPath());
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_NE(error.find("no se pudo cerrar limpiamente"), std::string::npos) << error;
    EXPECT_EQ(storedCodes(), (QStringList{"respaldo", "solo-en-el-log"}));
    expectNoSwapLeftovers();
}

TEST_F(RestoreTest, TheSizeLimitCountsThePickedFilesLog) {
    storeCodes({"respaldo"});
    run(Database().createBackUp());
    const QString picked = backupWithALog("hex(randomblob(20000))");
    // The file alone is within the limit; with its log it is not.
    restore_swap::setSizeLimitForTesting(QFileInfo(picked).size());
    const std::string error = restoreError(picked);
    EXPECT_NE(error.find("demasiado grande"), std::string::npos) << error;
    EXPECT_EQ(storedCodes(), QStringList{"respaldo"});
}

TEST_F(RestoreTest, LeftoversOfARestoreCutOffBeforeOrAfterItsSwapGoAtTheNextStart) {
    storeCodes({"vigente"});
    Database::resetForTesting();
    // The copy is built under a name of its own before it takes the copy's: a kill meanwhile leaves it.
    for (const char* suffix : {".restore", ".previous", ".restore.sqlite", ".restore.sqlite-wal"}) {
        QFile f(databaseFile() + suffix);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("restos");
    }
    EXPECT_EQ(storedCodes(), QStringList{"vigente"});
    expectNoSwapLeftovers();
}

}  // namespace database_restore
