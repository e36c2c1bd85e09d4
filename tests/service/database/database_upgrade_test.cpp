// The opening of a database written by an earlier version: its derived tables and indexes are
// built on the storage thread, with progress, and a kill at any moment leaves a whole file that the
// next opening finishes upgrading.
#include <qcoro/qcorofuture.h>
#include <sqlite3.h>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <random>

#include "model/collections.h"
#include "support/db_fixture.h"
#include "support/previous_version_db.h"

namespace database_upgrade {

using kestrova::test::run;

// Gives the first column of the last row returned, or -1 when the query returns no row, so an
// empty result is not taken for a count of 0.
int64_t countOfRows(const char* sql) {
    int64_t n = -1;
    DbFixture::onStorageNow([&](DbHandle& h) {
        h.forEachRow(QString::fromUtf8(sql), {}, [&](sqlite3_stmt* s) { n = sqlite3_column_int64(s, 0); });
    });
    return n;
}

class DatabaseUpgradeTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    PreviousVersionDb previous;
};

TEST_F(DatabaseUpgradeTest, RunsOffTheWindowsThreadAndTellsItsProgress) {
    // The old file has to be in place before handle() opens the database, or there would be
    // nothing to upgrade.
    previous.write();
    std::vector<int> seen;
    Database::setUpgradeProgress([&seen](int percent) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        seen.push_back(percent);
    });
    const Database::Handle h = handle();
    // Reports arrive on this thread, so the wait has to keep its event loop turning; a plain sleep
    // would hold them back.
    kestrova::test::spinUntil([&] { return !seen.empty() && seen.back() == 100; });
    // The callback holds a reference to a local vector, so it is taken away before the test
    // returns.
    Database::setUpgradeProgress({});
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    // Sorted lets the same percentage come twice in a row, but allows no step back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.size(), 10u) << "the percentage moves during the upgrade, not only at its ends";
    // The operations still reach it.
    EXPECT_EQ(run(Database().obtenerProductos(QStringLiteral("7501000012345"))).size(), 1u);
    Database::resetForTesting();
    previous.expectUpgraded();
}

// One statement does the whole upgrade here (the index over every product): its progress still moves
// while the statement runs.
TEST_F(DatabaseUpgradeTest, TheProgressMovesInsideOneLongStatement) {
    // Enough rows for the index build to last through several reports; with a handful it could end
    // before any figure between 0 and 100 is told.
    constexpr int kProducts = 20'000;
    onStorageNow([](DbHandle& h) {
        h.writeTxnSync([&] {
            auto productos = productoModels(h);
            for (int i = 0; i < kProducts; ++i) {
                ProductoModel p;
                p.codigoPrincipal = QString("P-%1").arg(i);
                p.descripcion = "Avena";
                p.cantidadProducto = i % 97;
                productos.put(p);
            }
        });
    });
    Database::resetForTesting();
    // Dropped between two openings, so the next one finds this index missing and has to build it
    // over the stored rows.
    rawExec(R"(DROP INDEX "ProductoModel_cantidadProducto")");
    std::vector<int> seen;
    Database::setUpgradeProgress([&seen](int percent) { seen.push_back(percent); });
    handle();
    kestrova::test::spinUntil([&] { return !seen.empty() && seen.back() == 100; });
    Database::setUpgradeProgress({});
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }))
        << "only the ends were told";
    EXPECT_EQ(
        countOfRows(R"(SELECT count(*) FROM sqlite_master WHERE name = 'ProductoModel_cantidadProducto')"),
        1);
}

TEST_F(DatabaseUpgradeTest, AnUpToDateFileOpensWithoutProgress) {
    handle();
    Database::resetForTesting();
    bool told = false;
    Database::setUpgradeProgress([&told](int) { told = true; });
    handle();
    // A report still waiting in the event queue would go unseen; delivering it first keeps the
    // check below from passing by accident.
    QCoreApplication::processEvents();
    Database::setUpgradeProgress({});
    EXPECT_FALSE(told);
}

TEST_F(DatabaseUpgradeTest, AKillAtAnyMomentLeavesAWholeFileThatTheNextOpeningUpgrades) {
    // Written once, before the rounds: a round starts from whatever the previous kill left, so
    // partial upgrades are themselves interrupted.
    previous.write();
    std::random_device seed;
    const unsigned s = seed();
    SCOPED_TRACE("seed " + std::to_string(s));
    std::mt19937 rng(s);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess child;
        // Even rounds: killed by itself when a random progress report arrives. Odd ones: killed from
        // here, a random moment after the upgrade began.
        const bool selfKilled = round % 2 == 0;
        // The child counts its reports from 1, so 1 kills it at the first. If it makes fewer
        // reports than the number drawn, it opens the database and exits normally. The -1 passed
        // in odd rounds never matches.
        const int report = std::uniform_int_distribution<int>(1, 100)(rng);
        child.start(kestrova::test::childProgram("db_upgrade_kill_child"),
                    {QString::number(selfKilled ? report : -1)});
        ASSERT_TRUE(child.waitForStarted(30000));
        if (!selfKilled) {
            QByteArray out;
            // A child that finds the upgrade already finished by an earlier round may report no
            // progress, so "opened" ends the wait too.
            while (!out.contains("started") && !out.contains("opened") && child.waitForReadyRead(30000))
                out += child.readAllStandardOutput();
            QThread::usleep(std::uniform_int_distribution<unsigned>(0, 400000)(rng));
            child.kill();
        }
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        EXPECT_FALSE(out.contains("failed"))
            << out.toStdString() << child.readAllStandardError().toStdString();
        previous.expectWhole();
    }
    // Opens the file in this process, which completes whatever the last killed child left undone.
    handle();
    Database::resetForTesting();
    previous.expectUpgraded();
}

}  // namespace database_upgrade
