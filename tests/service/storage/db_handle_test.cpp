#include <sqlite3.h>

#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <QThread>
#include <atomic>

#include "service/storage/storage_run.h"
#include "service/storage/storage_thread.h"
#include "support/db_fixture.h"
#include "utils/logger.h"

namespace db_handle_test {

TestRecord record(const QString& codigo, const QString& texto = {}) {
    TestRecord r;
    r.codigo = codigo;
    r.texto = texto;
    return r;
}

std::vector<QString> codes(const std::vector<TestRecord>& rs) {
    std::vector<QString> out;
    for (const auto& r : rs) out.push_back(r.codigo);
    return out;
}

// The handle's own mechanisms, on a handle of the test's thread (the shared one lives on the storage
// thread, reached through onStorage).
class DbHandleTest : public DbFixture {
  protected:
    void SetUp() override {
        DbFixture::SetUp();
        h = DbHandle::open(Database::documentsFolder(), QStringLiteral("propio"), testSchemas());
    }
    void TearDown() override {
        h->close(true);
        h.reset();
        DbFixture::TearDown();
    }
    Collection<TestRecord> records() { return h->collection<TestRecord>(); }
    // Stores the records and gives them back with their ids.
    std::vector<TestRecord> putAll(std::vector<TestRecord> rs) {
        h->writeTxnSync([&] {
            for (auto& r : rs) records().put(r);
        });
        return rs;
    }
    Database::Handle h;
};

TEST_F(DbHandleTest, UniqueClashWithAnotherIdIsRefusedAndStoresNothing) {
    TestRecord first = record("X", "primero");
    putAll({first});
    const auto stored = records().findAll();
    TestRecord other = record("nuevo");
    TestRecord clash = record("X", "intruso");
    try {
        h->writeTxnSync([&] {
            records().put(other);
            records().put(clash);
        });
        FAIL() << "expected a unique-constraint error";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.message().toStdString();
    }
    // Nothing of that transaction is stored, and the holder of the key is intact.
    const auto after = records().findAll();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].texto, "primero");
    EXPECT_EQ(after[0].id, stored[0].id);

    // The holder itself may be rewritten under its own id.
    TestRecord again = after[0];
    again.texto = "cambiado";
    putAll({again});
    EXPECT_EQ(records().get(*again.id)->texto, "cambiado");
    EXPECT_EQ(records().count(), 1);
}

TEST_F(DbHandleTest, ContainsFoldsUnicodeCaseAndAccentsAndTakesWildcardsLiterally) {
    putAll({record("1", "Peña"), record("2", "ÁLVARO"), record("3", "100% algodón"), record("4", "1000 a_b"),
            record("5", "pena"),
            record("6", QString::fromUtf8("\xE2\x84\xAA"
                                          "elvin"))});
    const struct {
        std::optional<QString> needle;
        std::vector<QString> expected;
    } cases[] = {
        // Accents fold as case does, on either side: a cashier types without them.
        {QString("ña"), {"1", "5"}},
        {QString("PEÑA"), {"1", "5"}},
        {QString("pena"), {"1", "5"}},
        {QString("álv"), {"2"}},
        {QString("alvaro"), {"2"}},
        {QString("ALGODÓN"), {"3"}},
        {QString("algodon"), {"3"}},
        // A decomposed accent is the same letter.
        {QString::fromUtf8("algodo\xCC\x81n"), {"3"}},
        {QString("%"), {"3"}},
        {QString("0%"), {"3"}},
        {QString("_"), {"4"}},
        {QString("a_b"), {"4"}},
        {QString(""), {"1", "2", "3", "4", "5", "6"}},
        {std::nullopt, {"1", "2", "3", "4", "5", "6"}},
        {QString("KEL"), {"6"}},  // the Kelvin sign folds to an ASCII k
        {QString("zz"), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codes(records().where(Filter::contains("texto", c.needle)).findAll()), c.expected)
            << c.needle.value_or("<none>").toStdString();
}

TEST_F(DbHandleTest, FiltersSortsAndLimits) {
    TestRecord a = record("a"), b = record("b"), c = record("c");
    a.entero = 3;
    b.entero = 1;
    c.entero = 2;
    a.bandera = false;
    b.banderaNula = false;
    c.banderaNula = true;
    a.fecha = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    b.fecha = QDateTime(QDate(2024, 1, 2), QTime(12, 0));
    c.fecha = QDateTime(QDate(2024, 1, 3), QTime(23, 59, 59, 999));
    b = putAll({a, b, c})[1];

    EXPECT_EQ(codes(records().where().sortBy("entero").findAll()), (std::vector<QString>{"b", "c", "a"}));
    EXPECT_EQ(codes(records().where().sortBy("entero", true).limit(2).findAll()),
              (std::vector<QString>{"a", "c"}));
    EXPECT_EQ(codes(records().where().offset(1).findAll()), (std::vector<QString>{"b", "c"}));
    EXPECT_EQ(records().where(Filter::greaterThan("entero", int64_t(1))).count(), 2);
    EXPECT_EQ(codes(records()
                        .where(Filter::between("fecha", QDateTime(QDate(2024, 1, 2), QTime(0, 0)),
                                               QDateTime(QDate(2024, 1, 3), QTime(23, 59, 59, 999))))
                        .findAll()),
              (std::vector<QString>{"b", "c"}));
    // A flag filtered as false does not match a flag that is none.
    EXPECT_EQ(codes(records().where(Filter::equalTo("banderaNula", false)).findAll()),
              std::vector<QString>{"b"});
    EXPECT_EQ(codes(records().where(Filter::isNull("banderaNula")).findAll()), std::vector<QString>{"a"});
    EXPECT_EQ(codes(records().where(Filter::isNull("enteroNulo")).findAll()).size(), 3u);
    EXPECT_EQ(
        codes(records()
                  .where(Filter::equalTo("Codigo", QString("a")) || Filter::equalTo("entero", int64_t(2)))
                  .findAll()),
        (std::vector<QString>{"a", "c"}));
    EXPECT_EQ(records().where(!Filter::equalTo("Codigo", QString("a"))).count(), 2);
    // "Equal to" on a text is exact.
    EXPECT_EQ(records().where(Filter::equalTo("Codigo", QString("A"))).count(), 0);
    EXPECT_EQ(records().where(Filter::idEqualTo(*b.id)).findFirst()->codigo, "b");
    EXPECT_FALSE(records().where(Filter::equalTo("Codigo", QString("none"))).findFirst());
    EXPECT_THROW(records().where(Filter::equalTo("noExiste", int64_t(1))).count(), DatabaseError);
    EXPECT_THROW(records().where(Filter::equalTo("entero", QString("1"))).count(), DatabaseError);
}

TEST_F(DbHandleTest, FilterThroughALink) {
    TestOwner ana, luis;
    ana.nombre = "Ána";
    luis.nombre = "Luis";
    TestRecord r1 = record("1"), r2 = record("2"), r3 = record("3");
    h->writeTxnSync([&] {
        h->collection<TestOwner>().put(ana);
        h->collection<TestOwner>().put(luis);
        r1.owner.set(ana);
        r2.owner.set(luis);
        records().put(r1);
        records().put(r2);
        records().put(r3);
    });
    EXPECT_EQ(
        codes(records().where(Filter::link("owner", Filter::contains("nombre", QString("án")))).findAll()),
        std::vector<QString>{"1"});
    EXPECT_EQ(codes(records().where(Filter::linkTo("owner", luis.id)).findAll()), std::vector<QString>{"2"});
}

TEST_F(DbHandleTest, AsyncWritesRunInStartOrderAndReportTheirFailure) {
    std::vector<int> order;
    QFuture<void> first = h->writeTxnAsync([&] {
        order.push_back(1);
        auto r = record("A");
        records().put(r);
    });
    QFuture<void> failing = h->writeTxnAsync([&] {
        order.push_back(2);
        auto r = record("A");  // clashes with the first
        records().put(r);
    });
    // A synchronous write runs after the writes started before it.
    h->writeTxnSync([&] { order.push_back(3); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_NO_THROW(kestrova::test::run([](QFuture<void> f) -> QCoro::Task<void> { co_await f; }(first)));
    EXPECT_THROW(kestrova::test::run([](QFuture<void> f) -> QCoro::Task<void> { co_await f; }(failing)),
                 DatabaseError);
    EXPECT_EQ(records().count(), 1);
}

// What waits for a commit (the record of an issued number) runs once the transaction has
// committed, before the write returns; never for one rolled back, and its failure is not the write's.
TEST_F(DbHandleTest, WhatWaitsForACommitRunsAfterItNeverAfterARollback) {
    const auto committedRows = [this] {
        sqlite3* other = nullptr;
        sqlite3_open_v2(QFile::encodeName(h->filePath()).constData(), &other, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        const QByteArray sql =
            "SELECT count(*) FROM " + DbHandle::quoted(TestRecord::schema().name()).toUtf8();
        sqlite3_prepare_v2(other, sql.constData(), -1, &s, nullptr);
        const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close(other);
        return n;
    };
    std::vector<QString> ran;
    h->writeTxnSync([&] {
        auto r = record("A");
        records().put(r);
        h->writes().afterCommit(
            [&] { ran.push_back(QStringLiteral("A, %1 committed").arg(committedRows())); });
        EXPECT_TRUE(ran.empty());
    });
    EXPECT_EQ(ran, std::vector<QString>{"A, 1 committed"});

    EXPECT_THROW(h->writeTxnSync([&] {
        h->writes().afterCommit([&] { ran.push_back("rolled back"); });
        auto r = record("A");  // clashes with the first
        records().put(r);
    }),
                 DatabaseError);
    h->writeTxnSync([&] { h->writes().afterCommit([&] { ran.push_back("next"); }); });
    EXPECT_EQ(ran, (std::vector<QString>{"A, 1 committed", "next"}));

    h->writes().afterCommit([&] { ran.push_back("outside"); });
    EXPECT_EQ(ran.back(), "outside");

    EXPECT_NO_THROW(h->writeTxnSync([&] {
        auto r = record("B");
        records().put(r);
        h->writes().afterCommit([] { throw DatabaseError("falla"); });
    }));
    EXPECT_EQ(committedRows(), 2);

    // Just before the COMMIT: after the whole body, its rows written and not yet committed; never
    // for a body that fails; a step that throws rolls the transaction back, with what waited for it.
    std::vector<QString> before;
    h->writeTxnSync([&] {
        h->writes().beforeCommit([&] {
            before.push_back(
                QStringLiteral("C, %1 committed of %2").arg(committedRows()).arg(records().count()));
        });
        auto r = record("C");
        records().put(r);
    });
    EXPECT_THROW(h->writeTxnSync([&] {
        h->writes().beforeCommit([&] { before.push_back("body failed"); });
        auto r = record("A");  // clashes with the first
        records().put(r);
    }),
                 DatabaseError);
    EXPECT_THROW(h->writeTxnSync([&] {
        auto r = record("D");
        records().put(r);
        h->writes().afterCommit([&] { ran.push_back("after a failed step"); });
        h->writes().beforeCommit([] { throw DatabaseError("falla"); });
    }),
                 DatabaseError);
    h->writeTxnSync([] {});
    EXPECT_EQ(before, std::vector<QString>{"C, 2 committed of 3"});
    EXPECT_EQ(ran.back(), "outside");
    EXPECT_EQ(committedRows(), 3);
}

TEST_F(DbHandleTest, TransactionsDoNotNestAndWritesNeedOne) {
    EXPECT_THROW(h->writeTxnSync([&] { h->writeTxnSync([] {}); }), DatabaseError);
    TestRecord r = record("fuera");
    EXPECT_THROW(records().put(r), DatabaseError);
    EXPECT_EQ(records().count(), 0);
}

TEST_F(DbHandleTest, RunsStatementsOnlyOnTheThreadItBelongsTo) {
    putAll({record("propio")});
    // The storage thread, where the handle does not live: reads and writes are refused, nothing runs.
    const QFuture<QString> refused = StorageThread::instance().run([h = h]() -> QString {
        QString errors;
        for (const auto& attempt : std::vector<std::function<void()>>{
                 [&] { h->collection<TestRecord>().count(); },
                 [&] { h->writeTxnSync([] {}); },
             }) {
            try {
                attempt();
            } catch (const DatabaseError& e) {
                errors += QString::fromUtf8(e.what()) + "\n";
            }
        }
        return errors;
    });
    const QString errors = kestrova::test::run(
        [](QFuture<QString> f) -> QCoro::Task<QString> { co_return co_await f; }(refused));
    EXPECT_EQ(errors.count("fuera de su hilo"), 2) << errors.toStdString();
    EXPECT_EQ(records().count(), 1);
}

TEST_F(DbHandleTest, AnOperationsBodyRunsWithTheSharedHandleOnTheStorageThread) {
    kestrova::test::run(onStorage([](DbHandle& h) {
        h.writeTxnSync([&] {
            for (const char* codigo : {"uno", "dos"}) {
                TestRecord r = record(codigo);
                h.collection<TestRecord>().put(r);
            }
        });
    }));
    EXPECT_TRUE(
        kestrova::test::run(onStorage([](DbHandle&) { return StorageThread::instance().isCurrent(); })));
    const auto read = kestrova::test::run(
        onStorage([](DbHandle& h) { return codes(h.collection<TestRecord>().findAll()); }));
    EXPECT_EQ(read, (std::vector<QString>{"uno", "dos"}));
    kestrova::test::run(onStorage([](DbHandle& h) {
        h.writeTxnSync([&] {
            TestRecord r = record("tres");
            h.collection<TestRecord>().put(r);
        });
    }));
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return h.collection<TestRecord>().count(); }), 3);
    EXPECT_THROW(
        kestrova::test::run(onStorage([](DbHandle& h) { h.writeTxnSync([&] { h.writeTxnSync([] {}); }); })),
        DatabaseError);
}

TEST_F(DbHandleTest, DatabaseFileIsOwnerOnlyAndDurable) {
    putAll({record("p")});
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QFileInfo info(h->filePath() + suffix);
        if (!info.exists()) continue;
        EXPECT_EQ(info.permissions() &
                      (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions())
            << suffix;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(h->filePath()).constData(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// A list written in slices is committed without folding its log into the file (at a million rows
// that takes longer than the user may go without news); the log is folded on the next turn, and the
// writes after it fold theirs as before, whether the list committed or rolled back.
TEST_F(DbHandleTest, AListsLogIsFoldedOnTheTurnAfterItsCommit) {
    const auto autoCheckpoint = [this] {
        int64_t pages = -1;
        h->forEachRow(QStringLiteral("PRAGMA wal_autocheckpoint"), {},
                      [&](sqlite3_stmt* row) { pages = sqlite3_column_int64(row, 0); });
        return pages;
    };
    const auto await = [](QFuture<void> f) {
        kestrova::test::run([](QFuture<void> w) -> QCoro::Task<void> { co_await w; }(std::move(f)));
    };
    const QString bulk(4000, u'x');
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "committed" : "rolled back");
        auto next = std::make_shared<int>(0);
        QFuture<void> written = h->writeTxnInSlices([this, next, bulk, keep] {
            for (int end = *next + 500; *next < end; ++*next) {
                TestRecord r = record(QStringLiteral("%1-%2").arg(keep).arg(*next), bulk);
                records().put(r);
            }
            if (*next < 2000) return false;
            if (!keep) throw DatabaseError("deshecha");
            return true;
        });
        if (keep) {
            // Run where the commit is told, before any later turn of the loop.
            qint64 atCommit = -1;
            QFuture<void> told = written.then([&] { atCommit = QFileInfo(h->filePath()).size(); });
            await(told);
            EXPECT_GE(atCommit, 0);
            EXPECT_LT(atCommit, 1 << 20) << "folded inside the commit";
            EXPECT_EQ(autoCheckpoint(), DbHandle::kAutoCheckpointPages);
            QCoreApplication::processEvents();
            EXPECT_GT(QFileInfo(h->filePath()).size(), 2000 * 4000);
            EXPECT_EQ(records().count(), 2000);
        } else {
            EXPECT_THROW(await(written), DatabaseError);
            EXPECT_EQ(autoCheckpoint(), DbHandle::kAutoCheckpointPages);
            EXPECT_EQ(records().count(), 2000);
        }
    }
}

TEST_F(DbHandleTest, FailureOfAWriteNobodyAwaitsIsLoggedAtSevere) {
    std::vector<LogRecord> seen;
    Logger::setRootLevel(LogLevel::WARNING);
    const int sub = Logger::subscribe([&](const LogRecord& r) { seen.push_back(r); });
    putAll({record("K")});
    h->writeTxnDetached(
        [this] {
            auto r = record("K");
            records().put(r);
        },
        "prueba");
    h->flushPendingWrites();
    kestrova::test::spinUntil([&] { return !seen.empty(); }, std::chrono::seconds(2));
    Logger::unsubscribe(sub);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].level, LogLevel::SEVERE);
    EXPECT_TRUE(seen[0].message.contains("prueba"));
    EXPECT_TRUE(seen[0].error && seen[0].error->contains("UNIQUE"));
}

// A clearing's road: a write queued on the storage thread posts its turn to the handle there, the
// close runs it, and the last holder lets the handle go on the window's thread. Freed here, it could
// go while the storage thread delivers that turn to it: it is freed on its own thread.
TEST_F(DbHandleTest, AHandleLetGoOnAnotherThreadIsFreedOnItsOwn) {
    StorageThread& storage = StorageThread::instance();
    QFuture<Database::Handle> opened = storage.run([] {
        Database::Handle other =
            DbHandle::open(Database::documentsFolder(), QStringLiteral("otro"), testSchemas());
        other->writeTxnDetached([] {}, QStringLiteral("prueba"));
        other->close(true);
        return other;
    });
    Database::Handle other = opened.result();
    opened = QFuture<Database::Handle>();
    storage.runAndWait([] {});  // the storage thread holds no copy any more
    std::atomic<QThread*> freedOn = nullptr;
    QObject::connect(other.get(), &QObject::destroyed, [&freedOn] { freedOn = QThread::currentThread(); });
    other.reset();
    storage.runAndWait([] {});
    EXPECT_EQ(freedOn.load(), storage.thread());
}

}  // namespace db_handle_test
