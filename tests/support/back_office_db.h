#pragma once

// A fresh local database with the application's own collections, the online flag back to false
// after each test, and raw SQL for rows written under an older layout.

#include <sqlite3.h>

#include "model/collections.h"
#include "support/db_fixture.h"
#include "utils/online_flag.h"

// From now on every insert, update and delete on `table` fails as a full disk would.
inline void refuseWrites(const QString& table) {
    rawExec(QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON \"%1\" BEGIN SELECT RAISE(ABORT, "
                           "'disk full'); END;"
                           "CREATE TRIGGER refuse_update BEFORE UPDATE ON \"%1\" BEGIN SELECT RAISE(ABORT, "
                           "'disk full'); END;"
                           "CREATE TRIGGER refuse_delete BEFORE DELETE ON \"%1\" BEGIN SELECT RAISE(ABORT, "
                           "'disk full'); END;")
                .arg(table));
}

class BackOfficeDbTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void TearDown() override {
        isDeviceConnected().set(false);
        DbFixture::TearDown();
    }

    // Runs SQL on the database file with the shared handle closed; the next operation reopens it.
    static void rawSql(const char* sql) {
        Database::resetForTesting();
        QDir().mkpath(Database::documentsFolder());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile()).constData(), &db), SQLITE_OK);
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
    }
};
