/*
 * Implements the database helpers along two paths. rawExec and tablesOf open the file with a
 * SQLite connection of their own and close it before returning, while storeCodes and storedCodes
 * go through the fixture's shared handle on its owning thread.
 */
#include "support/db_fixture.h"

#include <sqlite3.h>

#include <qcoro/qcorofuture.h>

QCoro::Task<Database::Handle> DbFixture::awaitHandle() {
    Database database;
    co_return co_await database.db();
}

// Returns void because ASSERT_EQ needs that: a failed open ends the function there, whereas
// failing SQL still reaches the clean-up.
void rawExec(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err), SQLITE_OK)
        << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

void rawExec(const QString& sql) {
    rawExec(DbFixture::databaseFile(), sql);
}

void expectUniqueClash(QCoro::Task<void> task) {
    try {
        kestrova::test::run(std::move(task));
        ADD_FAILURE() << "expected a unique-constraint error";
    } catch (const DatabaseError& e) {
        // A database error of another kind fails the test too; an exception of another type passes
        // through to the caller.
        EXPECT_TRUE(e.isUniqueViolation()) << e.message().toStdString();
    }
}

QStringList tablesOf(const QString& path) {
    QStringList names;
    sqlite3* db = nullptr;
    // Read-only mode does not create a missing file, so the list is then simply empty.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    // SQLite usually hands out a connection even when opening fails, so it is closed on both
    // paths.
    sqlite3_close(db);
    return names;
}

void storeCodes(const QStringList& codes) {
    DbFixture::onStorageNow([&](DbHandle& h) {
        h.writeTxnSync([&] {
            for (const auto& c : codes) {
                TestRecord r;
                r.codigo = c;
                h.collection<TestRecord>().put(r);
            }
        });
    });
}

QStringList storedCodes() {
    QStringList out;
    const auto all =
        DbFixture::onStorageNow([](DbHandle& h) { return h.collection<TestRecord>().findAll(); });
    for (const auto& r : all) out << r.codigo;
    return out;
}
