/*
 * Fills the test's database with numbered products and sales, strips it back to an earlier layout,
 * and later checks what an opening made of it. The application's own code is used only to create
 * the tables; filling goes through rawExec, and the checks read the file over a separate read-only
 * sqlite3 connection, so that looking at it does not upgrade it. write() comes first, and
 * expectUpgraded() builds on expectWhole().
 */
#include "support/previous_version_db.h"

#include <sqlite3.h>

#include "support/db_fixture.h"

namespace {

// Calls `read` with the first row only, and not at all when opening, preparing or stepping fails,
// so the caller's initial value is what reports a failure.
template <typename Read>
void rawQuery(const QString& sql, Read read) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(DbFixture::databaseFile()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            read(stmt);
        sqlite3_finalize(stmt);
    }
    // Outside the condition because SQLite usually hands out a connection even when opening fails.
    // The statement is finalized before this, since an open one would make the close fail.
    sqlite3_close(db);
}

// Matches any entry of sqlite_master, so it finds indexes as well as tables; a failed query gives
// -1 and so counts as absent.
bool tableExists(const QString& name) {
    return rawNumber("SELECT count(*) FROM sqlite_master WHERE name = '" + name + "'") == 1;
}

}  // namespace

int64_t rawNumber(const QString& sql) {
    int64_t out = -1;
    rawQuery(sql, [&](sqlite3_stmt* stmt) { out = sqlite3_column_int64(stmt, 0); });
    return out;
}

QString rawText(const QString& sql) {
    QString out;
    rawQuery(sql, [&](sqlite3_stmt* stmt) {
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    });
    return out;
}

void PreviousVersionDb::write() const {
    DbFixture::handle();
    Database::resetForTesting();
    // The codes are 7501 and nine digits: product 42 gets 7501000000042. arg() replaces only the
    // lowest-numbered marker, %1, so %09d reaches printf untouched.
    rawExec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO \"ProductoModel\" (id, \"codigoPrincipal\", descripcion) "
                    "SELECT i, printf('7501%09d', i), 'Producto ' || i FROM n")
                .arg(products));
    // The two json_object calls must agree with kLinesPerSale. Sale 700 holds products 701 and
    // 201, while sale 1 holds product 2 twice; the ids run up to 1000, so fewer products would
    // leave lines without one.
    rawExec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO \"VentaModel\" (id, \"fechaCreacion\", estado, \"tipoDocumento\", items) "
                    "SELECT i, 1700000000000000 + i * 60000000, 1, '01', "
                    "json_array(json_object('id', i % 1000 + 1, 'cantidad', 2), "
                    "json_object('id', i % 500 + 1, 'cantidad', 1)) FROM n")
                .arg(sales));
    // The renamed table stays under its old name so that expectUpgraded can check that the opening
    // removes it.
    rawExec(
        "DROP TABLE \"ProductoModel_texto\"; DROP TABLE \"_ventaLineas1\"; "
        "DROP TABLE \"_ventaLineas1_cambiadas\"; ALTER TABLE \"_ventaCifras2\" RENAME TO \"_ventaCifras1\"; "
        "DROP INDEX \"VentaModel_fechaCreacion\"");
}

void PreviousVersionDb::expectWhole() const {
    EXPECT_EQ(rawText("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(rawNumber("SELECT count(*) FROM \"ProductoModel\""), products);
    EXPECT_EQ(rawNumber("SELECT count(*) FROM \"VentaModel\""), sales);
    // SQLite's full-text index keeps a row for each indexed document in its docsize table, so this
    // count shows whether every product was indexed.
    if (tableExists("ProductoModel_texto_docsize")) {
        EXPECT_EQ(rawNumber("SELECT count(*) FROM \"ProductoModel_texto_docsize\""), products);
    }
    if (tableExists("_ventaLineas1")) {
        EXPECT_EQ(rawNumber("SELECT count(*) FROM \"_ventaLineas1\""), int64_t(sales) * kLinesPerSale);
    }
    if (tableExists("_ventaCifras2")) {
        EXPECT_EQ(rawNumber("SELECT count(*) FROM \"_ventaCifras2\""), sales);
    }
}

// expectWhole passes over absent tables, so the existence checks here are what make its counts
// binding.
void PreviousVersionDb::expectUpgraded() const {
    expectWhole();
    EXPECT_TRUE(tableExists("ProductoModel_texto"));
    EXPECT_TRUE(tableExists("_ventaLineas1"));
    EXPECT_TRUE(tableExists("_ventaCifras2"));
    // An earlier version's figures did not mark the documents not settled: built again.
    EXPECT_FALSE(tableExists("_ventaCifras1"));
    EXPECT_TRUE(tableExists("VentaModel_fechaCreacion"));
}
