/*
 * Exercises the product catalogue behind Database: inserts, updates, deletions, imports, stock
 * changes, searches and pages. Most tests write through Database, read back through it and compare
 * lists of main codes, where order counts. The online flag is shared by the whole process and
 * decides the sync flag of inserted rows, so tests set it before they insert. Two helpers open the
 * database file with SQLite directly to check the full-text index and its kept term counts, which
 * the storage layer must keep in step with the products. Deletions may still be pending when their
 * call returns, so some tests call settle first.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "model/producto_borrado_model.h"
#include "service/storage/sqlite_contains.h"
#include "support/db_fixture.h"
#include "utils/logger.h"
#include "utils/online_flag.h"

namespace database_productos_test {

using kestrova::test::run;

// The id stays unset, so storage numbers the product, and the sync flag is left alone because
// insertion decides it. The default state "ACT" is what the searches for active products require.
ProductoModel producto(const QString& codigo, const QString& descripcion = "Producto",
                       const QString& estado = "ACT", int64_t stock = 5) {
    ProductoModel p;
    p.descripcion = descripcion;
    p.codigoPrincipal = codigo;
    p.cantidadProducto = stock;
    p.precioUnitario = 1.5;
    p.descuentoUnitario = 0;
    p.estado = estado;
    p.cantidad = 1;
    p.kardex = true;
    return p;
}

// Keeps the order of the input, so comparing the result with a literal list checks the order of
// the rows as well as their presence.
std::vector<QString> codes(const std::vector<ProductoModel>& ps) {
    std::vector<QString> out;
    for (const auto& p : ps) out.push_back(p.codigoPrincipal);
    return out;
}

std::vector<ProductoModel> all() {
    return run(Database().obtenerProductos());
}

// Scans the whole catalogue and compares codes exactly, letter case included. A missing code
// records a failure without stopping the test, and the caller goes on with a default product that
// has no id.
ProductoModel storedByCode(const QString& codigo) {
    for (const auto& p : all())
        if (p.codigoPrincipal == codigo) return p;
    ADD_FAILURE() << "no product " << codigo.toStdString();
    return {};
}

// One number read straight from the database file, past the storage layer.
int64_t numeroCrudoProductos(const QString& sql) {
    // The value stays -1 when the file does not open or the query gives no row, so a failed read
    // cannot pass for a count of 0.
    sqlite3* db = nullptr;
    int64_t value = -1;
    if (sqlite3_open_v2(QFile::encodeName(DbFixture::databaseFile()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        else
            ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql.toStdString();
        // The statement has to go before the connection: sqlite3_close refuses to close while a
        // prepared statement is still open. Finalizing a null statement, as after a failed
        // prepare, does nothing.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

// Where the index's kept counts differ from what its own vocabulary counts, one line each.
QStringList conteosDesiguales() {
    sqlite3* db = nullptr;
    QStringList out;
    if (sqlite3_open_v2(QFile::encodeName(DbFixture::databaseFile()).constData(), &db, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK)
        return {"sin archivo"};
    // The 'row' form of fts5vocab gives one row for each term, with doc as the number of indexed
    // rows that hold it. Being in temp, the table vanishes with this connection and leaves the
    // file's schema as it was.
    sqlite3_exec(db, R"(CREATE VIRTUAL TABLE temp.v USING fts5vocab(main, "ProductoModel_texto", 'row'))",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // The full join keeps terms known to one side only, and IS NOT compares them although the
    // other side is NULL, where <> would drop them. Kept counts of zero are left out first,
    // because a term that no row holds has no row in the vocabulary. A term in 3 rows without a
    // kept count is reported as "term: 3 / 0", since SQLite reads NULL as the integer 0.
    const char* sql = R"(SELECT coalesce(v.term, t.termino), v.doc, t.registros
        FROM v FULL JOIN (SELECT * FROM "ProductoModel_texto_terminos" WHERE registros <> 0) AS t
        ON t.termino = v.term WHERE v.doc IS NOT t.registros)";
    // The error text goes into the result, so a failed query shows up as a difference instead of
    // as an empty list, which callers take for agreement. The loop below then skips the null
    // statement.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) out << sqlite3_errmsg(db);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        out << QString("%1: %2 / %3")
                   .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))))
                   .arg(sqlite3_column_int64(stmt, 1))
                   .arg(sqlite3_column_int64(stmt, 2));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

std::vector<QString> buscados(const QString& texto) {
    return codes(run(Database().obtenerProductos(texto)));
}

// Gives each test the product table together with the table of deleted codes, and puts the online
// flag back to offline afterwards. Tests that never touch the flag rely on starting offline.
class DatabaseProductosTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override {
        return {&ProductoModel::schema(), &ProductoBorradoModel::schema()};
    }
    void TearDown() override {
        // The flag lives outside the database, so resetting the file alone would carry it into the
        // next test and change the sync flags stored there.
        isDeviceConnected().set(false);
        DbFixture::TearDown();
    }
    // Lets the writes that nobody awaits commit.
    static void settle() {
        onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    }
};

TEST_F(DatabaseProductosTest, EmptyCollectionGivesEmptyListsAndNoProduct) {
    EXPECT_TRUE(all().empty());
    EXPECT_TRUE(run(Database().obtenerProductosPorCampo()).empty());
    EXPECT_TRUE(run(Database().obtenerProdcutoSinStock()).empty());
    EXPECT_TRUE(run(Database().obtenerProductosNoSincronizados()).empty());
    EXPECT_EQ(run(Database().buscarPorBarcode("750")), std::nullopt);
    EXPECT_EQ(run(Database().obtenerProductoPorId(1)), std::nullopt);
    // There is no result to compare; the call only has to finish on an empty catalogue without
    // throwing.
    run(Database().checkIsInventorySynced());
}

TEST_F(DatabaseProductosTest, SearchFindsDescriptionOrMainCodeInAnyLetterCase) {
    // Rows get their ids in list order, and each expected list below follows that order. The
    // states matter too: "DES" and the lower-case "act" are both kept out of the active search.
    run(Database().agregarProductosLista({
        producto("750-001", "Arroz Blanco"),
        producto("ÑAM-2", "Ñame criollo"),
        producto("CAF-3", "Café molido", "DES"),
        producto("caf-4", "Azúcar morena"),
        producto("X-5", "Aceite", "act"),  // not "ACT": not active
        producto("P-6", "Algodón 100%"),
    }));
    // A missing text and an empty one both list everything. The characters % and _ stand for
    // themselves: "0%" finds only "Algodón 100%", and "_" finds nothing, where a LIKE wildcard
    // would match every product. Texts such as "ón" and "Ú" are shorter than three characters and
    // must work as the longer ones do.
    const struct {
        std::optional<QString> text;
        std::vector<QString> any;     // obtenerProductos
        std::vector<QString> active;  // obtenerProductosPorCampo
    } cases[] = {
        {std::nullopt,
         {"750-001", "ÑAM-2", "CAF-3", "caf-4", "X-5", "P-6"},
         {"750-001", "ÑAM-2", "caf-4", "P-6"}},
        {QString(""),
         {"750-001", "ÑAM-2", "CAF-3", "caf-4", "X-5", "P-6"},
         {"750-001", "ÑAM-2", "caf-4", "P-6"}},
        {QString("arroz"), {"750-001"}, {"750-001"}},
        {QString("ñame"), {"ÑAM-2"}, {"ÑAM-2"}},
        {QString("ñAm-"), {"ÑAM-2"}, {"ÑAM-2"}},
        {QString("CAFÉ"), {"CAF-3"}, {}},
        // Accents fold as case does, in the text typed and in the text stored.
        {QString("cafe"), {"CAF-3"}, {}},
        {QString("café m"), {"CAF-3"}, {}},
        {QString("azucar"), {"caf-4"}, {"caf-4"}},
        {QString("NAME"), {"ÑAM-2"}, {"ÑAM-2"}},
        {QString("nam-2"), {"ÑAM-2"}, {"ÑAM-2"}},
        {QString("algodon 1"), {"P-6"}, {"P-6"}},
        {QString("ón"), {"P-6"}, {"P-6"}},
        {QString("Ú"), {"caf-4"}, {"caf-4"}},
        {QString("caf"), {"CAF-3", "caf-4"}, {"caf-4"}},
        {QString("AZÚCAR"), {"caf-4"}, {"caf-4"}},
        {QString("001"), {"750-001"}, {"750-001"}},
        {QString("aceite"), {"X-5"}, {}},
        {QString("0%"), {"P-6"}, {"P-6"}},
        {QString("_"), {}, {}},
        {QString("zz"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>").toStdString());
        EXPECT_EQ(codes(run(Database().obtenerProductos(c.text))), c.any);
        EXPECT_EQ(codes(run(Database().obtenerProductosPorCampo(c.text))), c.active);
    }
}

TEST_F(DatabaseProductosTest, ALimitedSearchGivesTheFirstActiveMatchesInIdOrder) {
    run(Database().agregarProductosLista({producto("L-1", "Leche"), producto("L-2", "Leche", "DES"),
                                          producto("L-3", "Leche"), producto("L-4", "Leche"),
                                          producto("Q-5", "Queso")}));
    // The limit counts active matches, not rows looked at: L-2 is inactive and is passed over, so
    // a limit of 2 reaches on to L-3.
    EXPECT_EQ(codes(run(Database().obtenerProductosPorCampo(QString("leche"), 2))),
              (std::vector<QString>{"L-1", "L-3"}));
    // A limit above the number of matches is no error; the three active ones come back and "Queso"
    // stays out.
    EXPECT_EQ(codes(run(Database().obtenerProductosPorCampo(QString("leche"), 10))),
              (std::vector<QString>{"L-1", "L-3", "L-4"}));
}

TEST_F(DatabaseProductosTest, BarcodeFindsTheFirstActiveProductWhoseCodeContainsTheScan) {
    run(Database().agregarProductosLista({
        producto("DES-750", "inactivo", "DES"),
        producto("750-1234-5"),
        producto("ABC-750"),
        producto("999"),
    }));
    // A scan has ½ read as a minus sign before it is compared, so "750½1234½5" becomes
    // "750-1234-5". A lone "½" becomes "-", which DES-750 also holds, but that product is inactive
    // and the first active code with a minus wins.
    const struct {
        QString scan;
        std::optional<QString> found;
    } cases[] = {
        {"750½1234½5", "750-1234-5"},  // the scanner's minus key
        {"750-1234-5", "750-1234-5"},
        {"750", "750-1234-5"},  // two active codes hold it: the lower id counts
        {"abc", "ABC-750"},
        {"ABC½", "ABC-750"},
        {"DES", std::nullopt},  // held by an inactive product only
        {"½", "750-1234-5"},
        {"", std::nullopt},  // an empty scan finds nothing
        {"nada", std::nullopt},
        {"duct", std::nullopt},  // in every description, in no code
        {"9", "999"},
        {"99", "999"},
        {"5", "750-1234-5"},  // short scans, one at a code's end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scan.toStdString());
        const auto p = run(Database().buscarPorBarcode(c.scan));
        // Compares only the code, with nullopt on both sides when no product is expected, so a
        // missing product fails the check instead of being dereferenced.
        EXPECT_EQ(p ? std::optional<QString>(p->codigoPrincipal) : std::nullopt, c.found);
    }
}

TEST_F(DatabaseProductosTest, OutOfStockListsZeroAndNegativeStockActiveOrNot) {
    run(Database().agregarProductosLista({producto("cero", "a", "ACT", 0), producto("uno", "b", "ACT", 1),
                                          producto("menos", "c", "DES", -2)}));
    // Stock 0 and stock -2 are both listed, stock 1 is not, and the inactive "menos" shows that
    // the state plays no part here.
    EXPECT_EQ(codes(run(Database().obtenerProdcutoSinStock())), (std::vector<QString>{"cero", "menos"}));
}

TEST_F(DatabaseProductosTest, InsertsTakeTheSyncFlagFromTheOnlineFlag) {
    // The flag is offline at the start of a test. Each product is given the opposite of the value
    // expected in storage, so a row that merely kept the caller's flag would fail.
    ProductoModel offline = producto("off");
    offline.esSincronizado = true;  // whatever the caller set
    run(Database().agregarProducto(offline));
    isDeviceConnected().set(true);
    ProductoModel online = producto("on");
    online.esSincronizado = false;
    run(Database().agregarProducto(online));
    run(Database().agregarProductosLista({producto("lista-on")}));
    isDeviceConnected().set(false);
    run(Database().agregarProductosLista({producto("lista-off")}));

    EXPECT_FALSE(storedByCode("off").esSincronizado);
    EXPECT_TRUE(storedByCode("on").esSincronizado);
    EXPECT_TRUE(storedByCode("lista-on").esSincronizado);
    // Only the two rows written offline count as unsent, in id order, whether they came in singly
    // or in a list.
    EXPECT_EQ(codes(run(Database().obtenerProductosNoSincronizados())),
              (std::vector<QString>{"off", "lista-off"}));
}

TEST_F(DatabaseProductosTest, TheSyncFlagIsTheOnlineFlagOfTheMomentTheInsertIsAsked) {
    // The rows are written where the connection lives, maybe later: the flag going off meanwhile
    // must not reach them.
    isDeviceConnected().set(true);
    // All three tasks are created while the flag is on and awaited after it goes off. The flag
    // therefore has to be captured during the call itself; read at the time of writing, it would
    // mark these rows as unsent.
    QCoro::Task<void> alta = Database().agregarProducto(producto("uno"));
    QCoro::Task<void> lista = Database().agregarProductosLista({producto("lista")});
    QCoro::Task<ImportacionProductos> importacion = Database().importarProductos({producto("importado")});
    isDeviceConnected().set(false);
    run(std::move(alta));
    run(std::move(lista));
    EXPECT_EQ(run(std::move(importacion)).guardados, 1);
    for (const char* codigo : {"uno", "lista", "importado"})
        EXPECT_TRUE(storedByCode(codigo).esSincronizado) << codigo;
}

TEST_F(DatabaseProductosTest, InsertNumbersANewProductAndKeepsAGivenId) {
    ProductoModel conId = producto("con-id");
    conId.id = 1709640000000000;
    run(Database().agregarProducto(producto("sin-id")));
    run(Database().agregarProducto(conId));
    // The first product was inserted without an id, so its number has to be read back before it
    // can be looked up by id.
    const auto sinId = storedByCode("sin-id");
    ASSERT_TRUE(sinId.id);
    EXPECT_EQ(run(Database().obtenerProductoPorId(*sinId.id))->codigoPrincipal, "sin-id");
    EXPECT_EQ(run(Database().obtenerProductoPorId(1709640000000000))->codigoPrincipal, "con-id");
    // Put again under its own id, with its own code, it is replaced.
    conId.descripcion = "cambiado";
    run(Database().agregarProducto(conId));
    EXPECT_EQ(storedByCode("con-id").descripcion, "cambiado");
    // Three inserts leave two rows, because the last one carried an id that was already stored and
    // replaced that row.
    EXPECT_EQ(all().size(), 2u);
}

TEST_F(DatabaseProductosTest, ASecondProductWithAHeldMainCodeIsRefused) {
    run(Database().agregarProducto(producto("750-001", "Arroz")));
    // The second product has no id, so it would be a new row under a held code. It is refused
    // rather than replacing the first, unlike an insertion that brings the stored row's own id.
    expectUniqueClash(Database().agregarProducto(producto("750-001", "Intruso")));
    ASSERT_EQ(all().size(), 1u);
    EXPECT_EQ(storedByCode("750-001").descripcion, "Arroz");
    // Letter case counts in a main code.
    run(Database().agregarProducto(producto("750-001a", "minúscula")));
    // Codes are unique by exact spelling, although searches ignore case: "750-001a" and "750-001A"
    // can be stored side by side.
    run(Database().agregarProducto(producto("750-001A", "mayúscula")));
    EXPECT_EQ(all().size(), 3u);

    // An update may not take another product's code either.
    ProductoModel otro = storedByCode("750-001a");
    otro.codigoPrincipal = "750-001";
    // The refused update must change neither row: the one being edited keeps its code and
    // description, and the holder of the code keeps its own.
    expectUniqueClash(Database().actualizarProducto(otro));
    EXPECT_EQ(storedByCode("750-001a").descripcion, "minúscula");
    EXPECT_EQ(storedByCode("750-001").descripcion, "Arroz");
}

TEST_F(DatabaseProductosTest, AListWithARefusedProductStoresNothing) {
    run(Database().agregarProducto(producto("B", "guardado")));
    // "A" is acceptable and comes before the clash, "C" comes after it, and neither may remain.
    // The list is stored as a unit, so one refused product undoes the whole call.
    expectUniqueClash(
        Database().agregarProductosLista({producto("A"), producto("B", "repetido"), producto("C")}));
    EXPECT_EQ(codes(all()), (std::vector<QString>{"B"}));
    EXPECT_EQ(storedByCode("B").descripcion, "guardado");
    // An empty list is accepted and changes nothing.
    run(Database().agregarProductosLista({}));
    EXPECT_EQ(all().size(), 1u);
}

TEST_F(DatabaseProductosTest, UpdateReplacesAStoredProductOnly) {
    run(Database().agregarProducto(producto("A")));
    ProductoModel p = storedByCode("A");
    p.descripcion = "nueva";
    run(Database().actualizarProducto(p));
    EXPECT_EQ(storedByCode("A").descripcion, "nueva");

    // A product that is gone is not written back.
    run(Database().eliminarProducto(*p.id));
    // The deletion has to be committed before the update is tried, or the update could still meet
    // the stored row.
    settle();
    std::vector<LogRecord> seen;
    // Collects the log records in memory through a subscription. It refers to the local vector, so
    // it has to be cancelled before the vector goes out of scope.
    const int sub = Logger::subscribe([&](const LogRecord& r) { seen.push_back(r); });
    testing::internal::CaptureStdout();
    run(Database().actualizarProducto(p));
    Logger::unsubscribe(sub);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // An update of a vanished product does not throw: it leaves exactly one warning, prints
    // nothing on standard output and stores nothing.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].level, LogLevel::WARNING);
    EXPECT_TRUE(seen[0].message.startsWith("Producto no encontrado para actualizar"))
        << seen[0].message.toStdString();
    EXPECT_TRUE(all().empty());

    // Without an id nothing is written at all.
    EXPECT_THROW(run(Database().actualizarProducto(producto("Z"))), DatabaseError);
    EXPECT_TRUE(all().empty());
}

TEST_F(DatabaseProductosTest, EditingAProductThatWasNeverSentKeepsItUnsent) {
    run(Database().agregarProducto(producto("nunca-enviado")));  // offline: unsent
    isDeviceConnected().set(true);
    run(Database().agregarProducto(producto("enviado")));

    // The product form stores an edit with the flag set.
    for (const QString& code : {QString("nunca-enviado"), QString("enviado")}) {
        // Each edit starts from the stored product, so it carries the right id, and then claims to
        // be synced whatever the row says.
        ProductoModel edit = storedByCode(code);
        edit.descripcion = "editado";
        edit.esSincronizado = true;
        run(Database().actualizarProducto(edit));
    }
    // By default an update cannot turn an unsent row into a sent one. The first product was
    // inserted offline and stays unsent although the edit said true, while its new description is
    // stored; the second was already sent and stays so.
    EXPECT_FALSE(storedByCode("nunca-enviado").esSincronizado);
    EXPECT_EQ(storedByCode("nunca-enviado").descripcion, "editado");
    EXPECT_TRUE(storedByCode("enviado").esSincronizado);
    EXPECT_EQ(codes(run(Database().obtenerProductosNoSincronizados())),
              std::vector<QString>{"nunca-enviado"});

    // The synchroniser records the outcome of a send as it is.
    ProductoModel sent = storedByCode("nunca-enviado");
    sent.esSincronizado = true;
    // With asGiven the flag is stored as passed, in both directions: this call marks an unsent
    // product as sent, and the one below marks a sent product as unsent.
    run(Database().actualizarProducto(sent, SyncFlag::asGiven));
    EXPECT_TRUE(storedByCode("nunca-enviado").esSincronizado);
    ProductoModel refused = storedByCode("enviado");
    refused.esSincronizado = false;
    run(Database().actualizarProducto(refused, SyncFlag::asGiven));
    EXPECT_FALSE(storedByCode("enviado").esSincronizado);
}

TEST_F(DatabaseProductosTest, StockChangeAfterASaleLeavesTheSyncFlagAlone) {
    isDeviceConnected().set(true);
    run(Database().agregarProducto(producto("A", "a", "ACT", 3)));
    isDeviceConnected().set(false);
    run(Database().agregarProducto(producto("B", "b", "ACT", 1)));
    for (const QString& code : {QString("A"), QString("B")}) {
        // Reads the product by id, lowers the stock in memory and writes the whole product back.
        std::optional<ProductoModel> p = run(Database().obtenerProductoPorId(*storedByCode(code).id));
        ASSERT_TRUE(p);
        p->cantidadProducto -= 2;  // no lower bound
        p->cantidad = 1;
        run(Database().actualizarProducto(*p));
    }
    // A goes from 3 to 1 and B from 1 to -1. The updates ran offline, yet A keeps the flag it got
    // online: only insertion takes the flag from the connection.
    EXPECT_EQ(storedByCode("A").cantidadProducto, 1);
    EXPECT_TRUE(storedByCode("A").esSincronizado);
    EXPECT_EQ(storedByCode("B").cantidadProducto, -1);
    EXPECT_FALSE(storedByCode("B").esSincronizado);
}

TEST_F(DatabaseProductosTest, RemovingOneOrAllProducts) {
    run(Database().agregarProductosLista({producto("A"), producto("B"), producto("C")}));
    run(Database().eliminarProducto(*storedByCode("B").id));
    // Deleting an unknown id is no error, and it adds nothing to the remembered codes checked
    // below.
    run(Database().eliminarProducto(123456));  // no such product
    settle();
    EXPECT_EQ(codes(all()), (std::vector<QString>{"A", "C"}));
    // A deleted product's code is remembered once, however often it is added again and deleted.
    EXPECT_EQ(run(Database().obtenerCodigosBorrados()), QSet<QString>{"B"});
    run(Database().agregarProducto(producto("B")));
    run(Database().eliminarProducto(*storedByCode("B").id));
    EXPECT_EQ(run(Database().obtenerCodigosBorrados()), QSet<QString>{"B"});
    // The result above is a set and would hide a duplicate, so the rows themselves are counted:
    // deleting "B" twice must leave one.
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return productoBorradoModels(h).count(); }), 1);
    // Emptying the catalogue deletes no product one by one: nothing more is remembered.
    run(Database().limpiarProducto());
    settle();
    EXPECT_TRUE(all().empty());
    EXPECT_EQ(run(Database().obtenerCodigosBorrados()), QSet<QString>{"B"});
}

TEST_F(DatabaseProductosTest, AnImportIsAllOrNothingAndATrialNamesWhatItWouldRefuse) {
    run(Database().agregarProducto(producto("HELD")));
    isDeviceConnected().set(true);
    std::vector<ProductoModel> lista;
    // Six hundred rows make the list longer than one slice of the import. Position 10 then clashes
    // with a stored product, and position 520 with position 0 of the same list, so the second
    // clash is found only if codes are compared across slices.
    for (int i = 0; i < 600; ++i) lista.push_back(producto(QString("I-%1").arg(i)));
    lista[10].codigoPrincipal = "HELD";  // already stored
    lista[520].codigoPrincipal = "I-0";  // repeated in the list, in a later slice

    // The trial and the import refuse the same rows; neither stores anything.
    const std::vector<RechazoProducto> previstos = run(Database().rechazosDeProductos(lista));
    EXPECT_EQ(all().size(), 1u);
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    const ImportacionProductos r = run(Database().importarProductos(
        lista, [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); }));
    // Two of the 600 rows are bad, and the 598 good ones are not stored either.
    EXPECT_EQ(r.guardados, 0);
    // Runs the same checks over both results, so trial and import must agree on positions, which
    // count from zero, and on their order.
    for (const std::vector<RechazoProducto>* rechazos : {&previstos, &r.rechazados}) {
        ASSERT_EQ(rechazos->size(), 2u);
        EXPECT_EQ((*rechazos)[0].posicion, 10);
        EXPECT_EQ((*rechazos)[0].codigoPrincipal, "HELD");
        EXPECT_EQ((*rechazos)[0].motivo, "El código principal ya existe");
        EXPECT_EQ((*rechazos)[1].posicion, 520);
    }
    EXPECT_EQ(all().size(), 1u);
    ASSERT_FALSE(progress.empty());
    // Progress ends at 600 of 600 even though the import was refused, so a full count does not
    // mean that anything was stored.
    EXPECT_EQ(progress.back(), std::make_pair(std::size_t(600), std::size_t(600)));

    // Mended, the trial finds nothing and the import stores the whole list.
    lista[10].codigoPrincipal = "I-10";
    lista[520].codigoPrincipal = "I-520";
    // Giving both rows a code of their own is enough: the same list now passes, and the trial
    // still leaves only "HELD" in storage.
    EXPECT_TRUE(run(Database().rechazosDeProductos(lista)).empty());
    EXPECT_EQ(all().size(), 1u);
    const ImportacionProductos mended = run(Database().importarProductos(lista));
    EXPECT_EQ(mended.guardados, 600);
    EXPECT_TRUE(mended.rechazados.empty());
    // The 600 imported products and the one stored at the start.
    EXPECT_EQ(all().size(), 601u);
    EXPECT_TRUE(storedByCode("I-599").esSincronizado);
}

TEST_F(DatabaseProductosTest, OnePageIsReadWithTheCountOfAllMatches) {
    std::vector<ProductoModel> lista;
    // Codes are padded to two digits, C-01 to C-20, and the first nine are described as "Ñandú",
    // which gives the filtered case a total of 9.
    for (int i = 1; i <= 20; ++i)
        lista.push_back(producto(QString("C-%1").arg(i, 2, 10, QChar('0')), i <= 9 ? "Ñandú" : "Otro"));
    run(Database().agregarProductosLista(lista));
    struct Case {
        std::optional<QString> search;
        int64_t asked;
        int64_t page, pages, total;
        QString first;
        std::size_t rows;
    };
    // Pages hold 7 rows and count from zero, so 20 products make pages of 7, 7 and 6. Asking for
    // page 7 gives the last one, page 2, which starts at the 15th product. The nine "Ñandú" make
    // two pages, and page 1 starts at C-08 with 2 rows. Without matches there is still one page,
    // page 0, with no rows.
    const Case cases[] = {
        {std::nullopt, 0, 0, 3, 20, "C-01", 7}, {std::nullopt, 2, 2, 3, 20, "C-15", 6},
        {std::nullopt, 7, 2, 3, 20, "C-15", 6}, {QString("ñANDÚ"), 1, 1, 2, 9, "C-08", 2},
        {QString("nada"), 3, 0, 1, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const PagedResult<ProductoModel> page = run(Database().obtenerPaginaProductos(c.search, c.asked));
        EXPECT_EQ(page.page, c.page);
        EXPECT_EQ(page.totalPages, c.pages);
        EXPECT_EQ(page.total, c.total);
        ASSERT_EQ(page.items.size(), c.rows);
        // front() on an empty vector is undefined, so the first code is checked only where rows
        // are expected.
        if (c.rows) {
            EXPECT_EQ(page.items.front().codigoPrincipal, c.first);
        }
    }
}

TEST_F(DatabaseProductosTest, ASaleLowersTheStockOfItsLinesInOneWrite) {
    isDeviceConnected().set(false);
    run(Database().agregarProducto(producto("A", "A", "ACT", 3)));  // never sent
    isDeviceConnected().set(true);
    run(Database().agregarProducto(producto("B", "B", "ACT", 10)));
    ProductoModel a = storedByCode("A");
    // In a sale line cantidad is the amount sold, while cantidadProducto is the stock: A sells 5
    // of 3 and ends at -2, and B sells 2 of 10 and ends at 8.
    a.cantidad = 5;
    ProductoModel b = storedByCode("B");
    b.cantidad = 2;
    ProductoModel gone = producto("GONE");
    gone.id = 999999;
    // The unknown product stands between the two real ones, so the call must pass over it and
    // still lower the stock of the line after it.
    run(Database().descontarStock({a, gone, b}));
    EXPECT_EQ(storedByCode("A").cantidadProducto, -2);
    // The sale runs online, yet the product that was never sent stays unsent.
    EXPECT_FALSE(storedByCode("A").esSincronizado);
    EXPECT_EQ(storedByCode("B").cantidadProducto, 8);
    // The stored amount returns to 1; the 2 sold is not kept in the product.
    EXPECT_EQ(storedByCode("B").cantidad, 1);
}

TEST_F(DatabaseProductosTest, TheSearchIndexFollowsEveryWriteOfTheProducts) {
    run(Database().agregarProducto(producto("L-1", "Leche entera")));
    run(Database().agregarProductosLista({producto("Q-2", "Queso blanco"), producto("G-3", "ΟΔΟΣ ΑΘΗΝΑΣ")}));
    // The word was stored as "entera" and is asked for in capitals: one product inserted singly
    // and two inserted as a list all have to reach the index.
    EXPECT_EQ(buscados("ENTERA"), std::vector<QString>{"L-1"});
    // Folded as the rest of the application folds text: a final sigma is found by either sigma.
    EXPECT_EQ(buscados("οδος"), std::vector<QString>{"G-3"});

    ProductoModel leche = storedByCode("L-1");
    leche.descripcion = "Yogur natural";
    run(Database().actualizarProducto(leche));
    // After an update the old words must be gone from the index, not just the new ones added.
    EXPECT_TRUE(buscados("entera").empty());
    EXPECT_EQ(buscados("yogur nat"), std::vector<QString>{"L-1"});

    ProductoModel queso = storedByCode("Q-2");
    queso.cantidad = 2;
    // A stock change leaves the description alone, so the product must still be found by it
    // afterwards.
    run(Database().descontarStock({queso}));
    EXPECT_EQ(buscados("queso"), std::vector<QString>{"Q-2"});

    // A refused import leaves nothing behind in the index.
    const ImportacionProductos importados = run(Database().importarProductos(
        {producto("M-4", "Mantequilla"), producto("Q-2", "Duplicado raro")}, {}));
    // "Q-2" is held, which refuses the whole import. "Mantequilla" was acceptable by itself but
    // must not stay findable; imported alone just below, it is.
    EXPECT_EQ(importados.guardados, 0);
    EXPECT_TRUE(buscados("mantequilla").empty());
    EXPECT_TRUE(buscados("duplicado").empty());
    run(Database().importarProductos({producto("M-4", "Mantequilla")}, {}));
    EXPECT_EQ(buscados("mantequilla"), std::vector<QString>{"M-4"});

    // By now the index has seen single and list inserts, an update, a stock change, a refused
    // import and a successful one. An empty list means that the kept counts still agree with its
    // vocabulary.
    EXPECT_EQ(conteosDesiguales(), QStringList());

    run(Database().eliminarProducto(*storedByCode("G-3").id));
    EXPECT_TRUE(buscados("οδος").empty());
    EXPECT_EQ(conteosDesiguales(), QStringList());
    // Four products were stored and one deleted, so three index rows remain.
    EXPECT_EQ(numeroCrudoProductos(R"(SELECT count(*) FROM "ProductoModel_texto")"), 3);

    run(Database().limpiarProducto());
    // Clearing the catalogue has to empty the index too; the rows added next show that it still
    // works afterwards.
    EXPECT_EQ(numeroCrudoProductos(R"(SELECT count(*) FROM "ProductoModel_texto")"), 0);
    EXPECT_TRUE(buscados("queso").empty());
    EXPECT_EQ(conteosDesiguales(), QStringList());
    run(Database().agregarProducto(producto("Q-9", "Queso fresco")));
    EXPECT_EQ(buscados("queso"), std::vector<QString>{"Q-9"});
    EXPECT_EQ(buscados("q-9"), std::vector<QString>{"Q-9"});
    EXPECT_EQ(conteosDesiguales(), QStringList());
}

TEST_F(DatabaseProductosTest, ProductsImportedAfterADeletionAndAClearAreIndexedAsThemselves) {
    // An imported product gets an id no product held, and the index is not asked about it: nothing
    // of a deleted or cleared product may be left there to be found or counted with it.
    run(Database().importarProductos({producto("P-1", "Pan blanco"), producto("A-2", "Atún en agua")}, {}));
    // Leaves a gap in the index at the highest id used so far. If the next import reused that id,
    // old text such as "atún" could be found under the new product.
    run(Database().eliminarProducto(*storedByCode("A-2").id));
    ImportacionProductos importados =
        run(Database().importarProductos({producto("J-3", "Jabón de cuaba"), producto("S-4", "Sopa")}, {}));
    EXPECT_EQ(importados.guardados, 2);
    EXPECT_TRUE(importados.rechazados.empty());
    EXPECT_TRUE(buscados("atun").empty());
    EXPECT_EQ(buscados("jabon"), std::vector<QString>{"J-3"});
    // Two imported, one deleted, two imported again: three rows, with no leftover of the deleted
    // one.
    EXPECT_EQ(numeroCrudoProductos(R"(SELECT count(*) FROM "ProductoModel_texto")"), 3);
    EXPECT_EQ(conteosDesiguales(), QStringList());

    run(Database().limpiarProducto());
    importados =
        run(Database().importarProductos({producto("P-1", "Pañal"), producto("T-5", "Té verde")}, {}));
    // "P-1" may be used again because the clear removed its earlier holder.
    EXPECT_EQ(importados.guardados, 2);
    // "Pañal" is found by "pan" because ñ folds to n. The cleared "Pan blanco" had the same code,
    // and the search for "blanco" shows that its text is really gone.
    EXPECT_EQ(buscados("pan"), std::vector<QString>{"P-1"});
    EXPECT_TRUE(buscados("blanco").empty());
    EXPECT_EQ(buscados("te v"), std::vector<QString>{"T-5"});
    EXPECT_EQ(numeroCrudoProductos(R"(SELECT count(*) FROM "ProductoModel_texto")"), 2);
    EXPECT_EQ(conteosDesiguales(), QStringList());
}

TEST_F(DatabaseProductosTest, AMissingOrStaleSearchIndexIsRebuiltAtOpening) {
    run(Database().agregarProductosLista(
        {producto("A-1", "Arroz largo"), producto("F-2", "Frijol rojo"), producto("C-4", "CAFÉ MOLIDO")}));
    // Each case damages the file in one way, and what names the damage in failure messages.
    struct Case {
        const char* what;
        QString sql;  // run on the closed file, as an older version or a lost write would leave it
    };
    // The cases run one after another on the same file, so each starts from what the last one left
    // after its rebuild. The product "S-3" written past the index by the third case therefore
    // stays in the catalogue to the end.
    const Case cases[] = {
        {"a file of a version without the index", R"(DROP TABLE "ProductoModel_texto")"},
        {"an index missing a product", R"(DELETE FROM "ProductoModel_texto" WHERE rowid = 1)"},
        {"a product written past the index",
         R"(INSERT INTO "ProductoModel" (descripcion, codigoPrincipal, estado) VALUES ('Sal fina', 'S-3', 'ACT'))"},
        {"an index of another definition",
         R"(DROP TABLE "ProductoModel_texto"; CREATE VIRTUAL TABLE "ProductoModel_texto" USING fts5(t0, t1))"},
        {"an index of a version that kept no counts", R"(DROP TABLE "ProductoModel_texto_terminos")"},
        {"an index of an earlier version, with its accents kept",
         R"(DROP TABLE "ProductoModel_texto";
            CREATE VIRTUAL TABLE "ProductoModel_texto" USING fts5(c0, c1, tokenize='trigram case_sensitive 1');
            INSERT INTO "ProductoModel_texto" (rowid, c0, c1) SELECT id, lower(descripcion) || char(3, 3),
            lower(codigoPrincipal) || char(3, 3) FROM "ProductoModel")"},
        {"an index of an earlier version, without end marks",
         R"(DROP TABLE "ProductoModel_texto";
            CREATE VIRTUAL TABLE "ProductoModel_texto" USING fts5(t0, t1, tokenize='trigram case_sensitive 1');
            INSERT INTO "ProductoModel_texto" (rowid, t0, t1) SELECT id, lower(descripcion), lower(codigoPrincipal)
            FROM "ProductoModel")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The database is closed first, so the damage is done behind its back. The first search
        // below opens the file again, and the rebuild has to happen before that search is
        // answered.
        Database::resetForTesting();
        rawExec(c.sql);
        EXPECT_EQ(buscados("arroz"), std::vector<QString>{"A-1"});
        EXPECT_EQ(buscados("frijol"), std::vector<QString>{"F-2"});
        // Compares the index with the table instead of with a fixed number, because the catalogue
        // grows from three to four products during the loop.
        EXPECT_EQ(numeroCrudoProductos(R"(SELECT count(*) FROM "ProductoModel_texto")"),
                  numeroCrudoProductos(R"(SELECT count(*) FROM "ProductoModel")"));
        // A product's last character is found (the end marks are in the index).
        EXPECT_EQ(buscados("2"), std::vector<QString>{"F-2"});
        // The index holds the text with its accents folded, whatever the file held.
        EXPECT_EQ(buscados("cafe m"), std::vector<QString>{"C-4"});
        EXPECT_EQ(buscados("fé"), std::vector<QString>{"C-4"});
        EXPECT_EQ(conteosDesiguales(), QStringList());
    }
    // The row was inserted by raw SQL and never passed through the storage layer's own insert, so
    // only a rebuild from the product table can have indexed it.
    EXPECT_EQ(buscados("sal f"), std::vector<QString>{"S-3"});
}

TEST_F(DatabaseProductosTest, ALongListIsCountedAThousandPagesAheadOfThePageShown) {
    std::vector<ProductoModel> lista;
    // Codes run from P-00000 to P-07009, padded to five digits, so that code order, id order and
    // position agree.
    for (int i = 0; i < 7010; ++i) lista.push_back(producto(QString("P-%1").arg(i, 5, 10, QChar('0'))));
    run(Database().agregarProductosLista(lista));
    struct Case {
        std::optional<QString> search;  // none, through the index, too short for it
        int64_t asked;
        int64_t page, pages, total;
        bool lowerBound;
        QString first;
    };
    // With 7 rows a page, the count from page 0 stops at 1000 * 7 + 1 = 7001, shown as 1001 pages
    // and marked as a lower bound. From page 3 it may reach 7022, which covers all 7010 products,
    // so the total is exact: 1002 pages, the last starting at position 7007. Asking for page 5000
    // gives that last page. "p-0700" matches the ten codes P-07000 to P-07009, which fill two
    // pages.
    const Case cases[] = {
        {std::nullopt, 0, 0, 1001, 7001, true, "P-00000"},
        {QString("producto"), 0, 0, 1001, 7001, true, "P-00000"},
        {QString("pr"), 0, 0, 1001, 7001, true, "P-00000"},
        // Further on, the count reaches further: here the whole list.
        {std::nullopt, 3, 3, 1002, 7010, false, "P-00021"},
        {std::nullopt, 1001, 1001, 1002, 7010, false, "P-07007"},
        {QString("duct"), 5000, 1001, 1002, 7010, false, "P-07007"},
        {QString("p-0700"), 0, 0, 2, 10, false, "P-07000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.value_or("<none>").toStdString() + " " + std::to_string(c.asked));
        const PagedResult<ProductoModel> page = run(Database().obtenerPaginaProductos(c.search, c.asked));
        EXPECT_EQ(page.page, c.page);
        EXPECT_EQ(page.totalPages, c.pages);
        EXPECT_EQ(page.total, c.total);
        EXPECT_EQ(page.totalIsLowerBound, c.lowerBound);
        // A fatal check, because front() below needs at least one row.
        ASSERT_FALSE(page.items.empty());
        EXPECT_EQ(page.items.front().codigoPrincipal, c.first);
    }
}

TEST_F(DatabaseProductosTest, TextsWithTrigramsHeldByMostProductsFindExactlyTheProductsContainingThem) {
    // Over two thousand products share "p-0" and "duc": the search then picks its candidates by the
    // rarer trigrams and compares them whole.
    std::vector<ProductoModel> lista;
    // Codes run in steps of seven from P-00000 to P-18193, and every second description ends in
    // "Ω". Texts such as "p-01001" (143 * 7) thus match few products although their trigrams are
    // widely shared.
    for (int i = 0; i < 2600; ++i)
        lista.push_back(
            producto(QString("P-%1").arg(i * 7, 5, 10, QChar('0')), i % 2 ? "Producto" : "Producto Ω"));
    run(Database().agregarProductosLista(lista));
    // "ducto p" and "oducto ω p" are made of pieces that occur in the products but are contained
    // in none, so a search that trusted the trigrams alone could return false matches.
    for (const QString& texto : QStringList{"p-01001", "p-0", "0070", "1001", "ducto p", "ucto ω", "00-",
                                            "07", "P-00777", "p-1", "oducto ω p"}) {
        SCOPED_TRACE(texto.toStdString());
        std::vector<QString> esperados;
        // Works out the answer by plain comparison, in list order, which is also id order.
        // Ignoring case is enough here because none of these texts or products has an accent.
        for (const ProductoModel& p : lista)
            if (p.codigoPrincipal.contains(texto, Qt::CaseInsensitive) ||
                p.descripcion.contains(texto, Qt::CaseInsensitive))
                esperados.push_back(p.codigoPrincipal);
        EXPECT_EQ(buscados(texto), esperados);
    }
}

TEST_F(DatabaseProductosTest, ShortTextsRareOrCommonFindExactlyTheProductsContainingThem) {
    // Thousands of products share "pr", "o" and "-": those are compared one by one with a limit; a
    // few hold "zq", "ñq", "ω" or a code of one or two characters: those come from the index.
    std::vector<ProductoModel> lista;
    // The divisors scatter the rare descriptions over the list: "Kiwi ZQ fresco" falls on
    // positions 5, 1002, 1999 and 2996, "Piña ÑQ" on 7, 1208 and 2409, and "Lote Ω" on 9, 1509 and
    // 3009.
    for (int i = 0; i < 3500; ++i) {
        QString descripcion = "Producto";
        if (i % 997 == 5) descripcion = "Kiwi ZQ fresco";
        if (i % 1201 == 7) descripcion = "Piña ÑQ";
        if (i % 1500 == 9) descripcion = "Lote Ω";
        if (i == 3000) descripcion = "zq";  // the whole value is the text
        QString codigo = QString("P-%1").arg(i, 4, 10, QChar('0'));
        if (i == 11) codigo = "Z";
        if (i == 12) codigo = "zQ";
        if (i == 13) codigo = "50%_";
        // One product in four is inactive, among them position 11 with the code "Z". A scan of "z"
        // must therefore pass it over and give "zQ" at position 12.
        lista.push_back(producto(codigo, descripcion, i % 4 == 3 ? "DES" : "ACT"));
    }
    run(Database().agregarProductosLista(lista));
    for (const QString& texto :
         QStringList{"zq", "ZQ", "ñq", "Ñ", "ω", "z",  "q",   "pr", "o",  "-",  "0", "%",
                     "_",  "%_", "qz", "¿", "é", "to", "P-0", "ó",  "PŔ", "nq", "n"}) {
        SCOPED_TRACE(texto.toStdString());
        std::vector<QString> esperados, activos;
        std::optional<QString> escaneado;
        for (const ProductoModel& p : lista) {
            // Both sides are folded in the same way, so "nq" and "ñq" ask for the same thing and
            // both find "Piña ÑQ".
            const QString buscado = foldedForSearch(texto);
            const bool enCodigo = foldedForSearch(p.codigoPrincipal).contains(buscado);
            if (!enCodigo && !foldedForSearch(p.descripcion).contains(buscado)) continue;
            // The order of these steps mirrors the four calls below: any match counts for the
            // plain search, only active ones for the limited search, and only the first active
            // match in the code itself for the barcode.
            esperados.push_back(p.codigoPrincipal);
            if (p.estado != "ACT") continue;
            // Stops at 20, the limit passed to obtenerProductosPorCampo below.
            if (activos.size() < 20) activos.push_back(p.codigoPrincipal);
            if (enCodigo && !escaneado) escaneado = p.codigoPrincipal;
        }
        EXPECT_EQ(buscados(texto), esperados);
        EXPECT_EQ(codes(run(Database().obtenerProductosPorCampo(texto, 20))), activos);
        const auto producto = run(Database().buscarPorBarcode(texto));
        EXPECT_EQ(producto ? std::optional<QString>(producto->codigoPrincipal) : std::nullopt, escaneado);
        const PagedResult<ProductoModel> pagina = run(Database().obtenerPaginaProductos(texto, 0));
        // The count from page 0 stops at 7001. Only 3500 products are stored, so each total here
        // has to be exact and never marked as a lower bound.
        EXPECT_EQ(pagina.total, std::min<int64_t>(int64_t(esperados.size()), 7001));
        EXPECT_EQ(pagina.totalIsLowerBound, esperados.size() > 7001);
    }
}

TEST_F(DatabaseProductosTest, TheOutOfStockListIsReadThroughAnIndexAlsoMadeForAnOlderFile) {
    run(Database().agregarProductosLista(
        {producto("A", "a", "ACT", 0), producto("B", "b", "ACT", 3), producto("C", "c", "DES", -2)}));
    // Closes the database so that the index can be dropped from the file as if it had never been
    // made; the query below opens it again.
    Database::resetForTesting();
    rawExec(R"(DROP INDEX "ProductoModel_cantidadProducto")");
    EXPECT_EQ(codes(run(Database().obtenerProdcutoSinStock())), (std::vector<QString>{"A", "C"}));
    // The right list alone would prove nothing, since SQLite gives the same rows without an index.
    // The entry in sqlite_master shows that opening the file made it again.
    EXPECT_EQ(numeroCrudoProductos(
                  R"(SELECT count(*) FROM sqlite_master WHERE name = 'ProductoModel_cantidadProducto')"),
              1);
}

}  // namespace database_productos_test
