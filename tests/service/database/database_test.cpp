/*
 * Follows the database file through opening, a killed process, backup, clearing and restoring.
 * Database objects are light facades over one shared handle, so several tests compare handle
 * pointers to show that facades made before a clear or restore reach the database now in use.
 * Separate child programs cover what cannot be tried inside the test process: dying after a commit
 * and exiting before the opening has run. Codes stored with storeCodes before and after a backup
 * show which state a restore brought back.
 */
#include <sqlite3.h>

#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "support/db_fixture.h"

namespace database_test {

using kestrova::test::run;

int64_t testRecordCount() {
    return DbFixture::onStorageNow([](DbHandle& h) { return h.collection<TestRecord>().count(); });
}

// Returns void because the ASSERT macros require it. A file left at this path is removed first, so
// the SQL starts from an empty database.
void writeSqlite(const QString& path, const char* sql) {
    QFile::remove(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

QString scratch(const QString& name) {
    // Under the test process's own HOME: several runs of the suite at once must not share it.
    const QString dir = QDir::homePath() + "/scratch";
    QDir().mkpath(dir);
    return dir + "/" + name;
}

class DatabaseTest : public DbFixture {
  protected:
    void TearDown() override {
        // The next test must not find this test's backup, so it is removed before the fixture's
        // own teardown.
        QFile::remove(Database::backupPath());
        DbFixture::TearDown();
    }
};

TEST_F(DatabaseTest, FirstUsesShareOneOpeningInTheDocumentsFolder) {
    // The counter is not reset here, so the test looks at the difference: two facades must add one
    // opening.
    const int before = DbHandle::openCountForTesting();
    Database a;
    Database b;  // made before the opening has ended
    // The facade is passed as a parameter and not captured. A coroutine copies its parameters into
    // its own frame, while captures live in the lambda object, which is a temporary here and may
    // be gone before the coroutine resumes.
    const auto ha = run([](Database d) -> QCoro::Task<Database::Handle> { co_return co_await d.db(); }(a));
    const auto hb = run([](Database d) -> QCoro::Task<Database::Handle> { co_return co_await d.db(); }(b));
    EXPECT_EQ(ha.get(), hb.get());
    EXPECT_EQ(DbHandle::openCountForTesting(), before + 1);
    EXPECT_EQ(ha->filePath(), Database::documentsFolder() + "/default" + DbHandle::fileExtension());
    EXPECT_TRUE(QFileInfo::exists(ha->filePath()));
}

TEST_F(DatabaseTest, ACommittedWriteSurvivesTheProcessBeingKilled) {
    // Lets go of the database here before the child works on it; storedCodes then reads what the
    // child left behind.
    Database::resetForTesting();
    QProcess child;
    child.start(kestrova::test::childProgram("db_commit_child"), {"sobrevive"});
    ASSERT_TRUE(child.waitForFinished(30000));
    // The exit must be a crash and the output must say "committed"; together they show that the
    // process died after its commit and did not close normally.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child.readAllStandardOutput(), "committed\n") << child.readAllStandardError().toStdString();
    EXPECT_EQ(storedCodes(), QStringList{"sobrevive"});
}

TEST_F(DatabaseTest, AProcessEndingBeforeTheOpeningRanEndsNormally) {
    QProcess child;
    child.start(kestrova::test::childProgram("db_unopened_exit_child"), {});
    const bool finished = child.waitForFinished(15000);
    // A hung child is killed before the ASSERT can leave the test, so it is not left running.
    if (!finished) child.kill();
    ASSERT_TRUE(finished) << "the process hung at exit";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(child.readAllStandardOutput(), "leaving\n");
}

TEST_F(DatabaseTest, BackupTwiceLeavesTheSecondCopy) {
    storeCodes({"uno"});
    run(Database().createBackUp());
    storeCodes({"dos"});
    run(Database().createBackUp());
    const QString backup = Database::backupPath();
    ASSERT_TRUE(QFileInfo::exists(backup));
    // The .part name belongs to a copy in progress, so it must be gone once the backup has
    // succeeded.
    EXPECT_FALSE(QFileInfo::exists(backup + ".part"));
    // Masks out the read bits for group and others; an empty result means that neither may read
    // the backup.
    EXPECT_EQ(QFileInfo(backup).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // The copy stands on its own: restoring it brings both records back.
    run(Database().clearAllData());
    EXPECT_TRUE(storedCodes().isEmpty());
    EXPECT_TRUE(run(Database().restoreDB(backup)));
    EXPECT_EQ(storedCodes(), (QStringList{"uno", "dos"}));
}

TEST_F(DatabaseTest, FailedBackupKeepsThePreviousOne) {
    storeCodes({"uno"});
    run(Database().createBackUp());
    // The whole file is kept in memory so that the old backup can be compared byte for byte after
    // the failure.
    const QByteArray before = [] {
        QFile f(Database::backupPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    storeCodes({"dos"});
    // Something in the way of the new copy makes the backup fail.
    QDir().mkpath(Database::backupPath() + ".part/estorbo");
    // A directory that is not empty now holds the .part name, so it can neither be opened as a
    // file nor removed by a plain delete.
    EXPECT_ANY_THROW(run(Database().createBackUp()));
    QFile f(Database::backupPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // TearDown removes the backup file but not this directory, which would make later backups fail
    // as well.
    QDir(Database::backupPath() + ".part").removeRecursively();
}

TEST_F(DatabaseTest, ClearingLeavesAnEmptyDatabaseForEveryFacade) {
    storeCodes({"a", "b"});
    Database madeBefore;
    run(madeBefore.clearAllData());
    const auto h =
        run([](Database d) -> QCoro::Task<Database::Handle> { co_return co_await d.db(); }(madeBefore));
    // The facade made before the clear must give the same handle as a fresh request, not the one
    // from before.
    EXPECT_EQ(h.get(), handle().get());
    EXPECT_EQ(testRecordCount(), 0);
    storeCodes({"c"});
    EXPECT_EQ(storedCodes(), QStringList{"c"});
}

TEST_F(DatabaseTest, RestoreWithNoFilePickedChangesNothing) {
    storeCodes({"a"});
    const auto h = handle();
    EXPECT_FALSE(run(Database().restoreDB(QString())));
    // The same pointer before and after shows that the database was not reopened.
    EXPECT_EQ(handle().get(), h.get());
    EXPECT_EQ(storedCodes(), QStringList{"a"});
}

TEST_F(DatabaseTest, RestoreRefusesFilesThatAreNotOurBackups) {
    storeCodes({"vigente"});
    const QString garbage = scratch("basura.sqlite");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One repeated byte gives no SQLite header, so this is not a database at all. The
        // enclosing block closes the file, and so writes it out, before the restore reads it.
        f.write(QByteArray(8192, '\x5a'));
    }
    const QString foreign = scratch("ajena.sqlite");
    // A well-formed SQLite file with a table that is not ours, so being readable is not enough to
    // be accepted.
    writeSqlite(foreign, "CREATE TABLE clientes (id INTEGER PRIMARY KEY, nombre TEXT);");
    // A backup of ours with a trigger added.
    run(Database().createBackUp());
    const QString trapped = scratch("trampa.sqlite");
    QFile::remove(trapped);
    ASSERT_TRUE(QFile::copy(Database::backupPath(), trapped));
    {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(trapped).constData(), &db);
        // Everything else in this copy is as in the real backup. If it were accepted, each insert
        // into TestRecord would empty TestOwner, so an extra trigger is reason enough to refuse
        // the file.
        ASSERT_EQ(
            sqlite3_exec(
                db, "CREATE TRIGGER t AFTER INSERT ON \"TestRecord\" BEGIN DELETE FROM \"TestOwner\"; END;",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    // The last path was never created. The checks on the current data run after each file, so a
    // failure names the one that caused it.
    for (const QString& path : {garbage, foreign, trapped, scratch("no-existe.sqlite")}) {
        try {
            run(Database().restoreDB(path));
            ADD_FAILURE() << "restored " << path.toStdString();
        } catch (const DatabaseError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        // The current database is untouched and still in use.
        EXPECT_EQ(storedCodes(), QStringList{"vigente"}) << path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(databaseFile() + ".restore"));
    }
}

TEST_F(DatabaseTest, RestoreOfAGoodBackupReachesFacadesMadeBefore) {
    storeCodes({"respaldo"});
    run(Database().createBackUp());
    // Stored after the backup, so it has to disappear with the restore; otherwise the old records
    // were merged and not replaced.
    storeCodes({"posterior"});
    Database madeBefore;
    EXPECT_TRUE(run(madeBefore.restoreDB(Database::backupPath())));
    EXPECT_EQ(storedCodes(), QStringList{"respaldo"});
    const auto h =
        run([](Database d) -> QCoro::Task<Database::Handle> { co_return co_await d.db(); }(madeBefore));
    EXPECT_EQ(h.get(), handle().get());
    EXPECT_EQ(testRecordCount(), 1);
    // A successful restore must not leave the replaced database beside the new one.
    EXPECT_FALSE(QFileInfo::exists(databaseFile() + ".previous"));
}

}  // namespace database_test
