// The opening of a database written by an earlier version: its derived tables and indexes are
// built on the storage thread, with progress, and a kill at any moment leaves a whole file that the
// next opening finishes upgrading.
#include <qcoro/qcorofuture.h>
#include <QProcess>
#include <QThread>
#include <random>

#include "model/collections.h"
#include "support/db_fixture.h"
#include "support/previous_version_db.h"

namespace database_upgrade {

using kestrova::test::run;

class DatabaseUpgradeTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    PreviousVersionDb previous;
};

TEST_F(DatabaseUpgradeTest, RunsOffTheWindowsThreadAndTellsItsProgress) {
    previous.write();
    std::vector<int> seen;
    Database::setUpgradeProgress([&seen](int percent) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        seen.push_back(percent);
    });
    const Database::Handle h = handle();
    kestrova::test::spinUntil([&] { return !seen.empty() && seen.back() == 100; });
    Database::setUpgradeProgress({});
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.size(), 10u) << "the percentage moves during the upgrade, not only at its ends";
    // The operations still reach it.
    EXPECT_EQ(run(Database().obtenerProductos(QStringLiteral("7501000012345"))).size(), 1u);
    Database::resetForTesting();
    previous.expectUpgraded();
}

TEST_F(DatabaseUpgradeTest, AnUpToDateFileOpensWithoutProgress) {
    handle();
    Database::resetForTesting();
    bool told = false;
    Database::setUpgradeProgress([&told](int) { told = true; });
    handle();
    QCoreApplication::processEvents();
    Database::setUpgradeProgress({});
    EXPECT_FALSE(told);
}

TEST_F(DatabaseUpgradeTest, AKillAtAnyMomentLeavesAWholeFileThatTheNextOpeningUpgrades) {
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
        const int report = std::uniform_int_distribution<int>(1, 100)(rng);
        child.start(kestrova::test::childProgram("db_upgrade_kill_child"),
                    {QString::number(selfKilled ? report : -1)});
        ASSERT_TRUE(child.waitForStarted(30000));
        if (!selfKilled) {
            QByteArray out;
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
    handle();
    Database::resetForTesting();
    previous.expectUpgraded();
}

}  // namespace database_upgrade
