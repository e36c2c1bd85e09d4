/*
 * Checks that the start-up step fills an empty payment-type table once and leaves a filled one
 * alone. Each test runs AppInitializer::init() on the fixture's database and reads the table back
 * through Database. Two things carry over between calls: the stored rows, and the initializer's
 * memory of having run in this process, which resetForTesting clears to imitate a new process.
 * DebugLines is created before the call under test, so it can show that nothing was printed.
 */
#include "app_initializer.h"

#include <gtest/gtest.h>

#include "model/collections.h"
#include "support/db_fixture.h"
#include "support/debug_lines.h"

namespace app_initializer_test {

using kestrova::test::DebugLines;
using kestrova::test::run;

class AppInitializerTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    // Without the reset, the initializer would still count as run from an earlier test in the same
    // process and init() would seed nothing.
    void SetUp() override {
        DbFixture::SetUp();
        AppInitializer::resetForTesting();
    }

    static std::vector<std::pair<QString, QString>> stored() {
        std::vector<std::pair<QString, QString>> out;
        for (const TipoPagoModel& t : run(Database().getTiposPago())) {
            EXPECT_TRUE(t.activo) << t.nombre.toStdString();
            out.emplace_back(t.nombre, t.codigo);
        }
        return out;
    }
};

// The comparison includes the order. Codes are not unique: QR and Transferencia both carry 08.
const std::vector<std::pair<QString, QString>> kSeeded = {
    {"Efectivo", "02"}, {"Tarjeta Crédito", "03"}, {"Tarjeta Débito", "04"},
    {"QR", "08"},       {"Transferencia", "08"},
};

TEST_F(AppInitializerTest, FirstStartSeedsTheFivePaymentTypesInOrder) {
    DebugLines debug;
    run(AppInitializer::init());
    EXPECT_EQ(stored(), kSeeded);
    EXPECT_EQ(debug.lines(), QStringList());  // no debug prints on the console
}

TEST_F(AppInitializerTest, LaterStartWritesNothingAndCountsWhatIsStored) {
    run(AppInitializer::init());
    const std::vector<TipoPagoModel> before = run(Database().getTiposPago());

    // A new process on the same database.
    AppInitializer::resetForTesting();
    Database::resetForTesting();
    DebugLines debug;
    run(AppInitializer::init());
    EXPECT_EQ(run(Database().getTiposPago()), before);
    EXPECT_EQ(debug.lines(), QStringList());
}

TEST_F(AppInitializerTest, StoredPaymentTypesAreNeverChangedNorCompleted) {
    // One inactive type outside the seed list. A single row, even an inactive one, is enough to
    // prevent seeding, so the count stays 1 instead of becoming 6.
    TipoPagoModel yappy;
    yappy.nombre = "Yappy";
    yappy.codigo = "99";
    yappy.activo = false;
    run(Database().addTipoPago(yappy));

    DebugLines debug;
    run(AppInitializer::init());
    const std::vector<TipoPagoModel> all = run(Database().getTiposPago());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].nombre, "Yappy");
    EXPECT_FALSE(all[0].activo);
    EXPECT_EQ(debug.lines(), QStringList());
}

TEST_F(AppInitializerTest, RunsOncePerProcess) {
    run(AppInitializer::init());
    // Emptied behind its back: a second call in the same process does not look again.
    run(Database().clearAllData());
    DebugLines debug;
    run(AppInitializer::init());
    EXPECT_TRUE(debug.lines().isEmpty());
    EXPECT_TRUE(run(Database().getTiposPago()).empty());
}

}  // namespace app_initializer_test
