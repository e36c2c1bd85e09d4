#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "service/database/database.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/issued_number_record.h"
#include "service/storage/storage_run.h"
#include "support/test_env.h"
#include "support/test_records.h"

// Runs SQL straight on a database file, past the storage mechanism: for objects as an older version
// or a broken writer would have left them. Fails the test when the SQL fails.
void rawExec(const QString& path, const QString& sql);
// The same on the test's database file.
void rawExec(const QString& sql);

// Runs `task`, which must fail on a unique key another record holds.
void expectUniqueClash(QCoro::Task<void> task);

// The names of the tables in the database file at `path`, read past the storage mechanism.
QStringList tablesOf(const QString& path);

// Stores one test record per code, in one transaction; the codes of every stored test record, by id.
void storeCodes(const QStringList& codes);
QStringList storedCodes();

// Each test starts on an empty database in the process's temporary documents folder, opened with
// the given collections (the test collections by default).
class DbFixture : public ::testing::Test {
  public:
    static QString databaseFile() {
        return Database::documentsFolder() + "/default" + DbHandle::fileExtension();
    }
    static Database::Handle handle() { return kestrova::test::run(awaitHandle()); }
    // Runs `body` with the shared handle on the thread that owns it and waits for its result, the
    // event loop turning meanwhile: how a test reads or writes records past the Database operations.
    template <typename F>
    static auto onStorageNow(F body) {
        return kestrova::test::run(onStorage(std::move(body)));
    }

  protected:
    void SetUp() override {
        Database::setSchemasForTesting(schemasUnderTest());
        Database::resetForTesting();
        removeDatabaseFiles();
        // A new installation: nothing issued or archived yet (both outlive the database on purpose).
        IssuedNumberRecord::forgetForTesting();
        DocumentArchive::forgetForTesting();
    }
    void TearDown() override {
        Database::resetForTesting();
        removeDatabaseFiles();
    }
    virtual std::vector<const SchemaInfo*> schemasUnderTest() const { return testSchemas(); }

    static void removeDatabaseFiles() {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(databaseFile() + suffix);
    }
    static QCoro::Task<Database::Handle> awaitHandle();
};
