/*
 * Checks that the controller's list of firmas keeps its earlier result after a write and shows the
 * new record once refreshed.
 */
#include "controller/firma_controller.h"

#include "service/database/database.h"
#include "support/db_fixture.h"

namespace firma_controller_test {

using kestrova::test::run;

class FirmaControllerTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&FirmaModel::schema()}; }
};

TEST_F(FirmaControllerTest, PublishesTheRecordsAndReReadsThemOnRefresh) {
    auto& firmas = firmaController().firmas;
    // This first read fixes an empty result, which is what the list still gives after the insert
    // below.
    EXPECT_TRUE(run(firmas.result()).empty());

    FirmaModel f;
    f.code = "qr";
    run(Database().crearFirma(f));
    // It reads no observable value: only a refresh shows the new record.
    EXPECT_TRUE(run(firmas.result()).empty());
    firmas.refresh();
    const auto listed = run(firmas.result());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].code, QString("qr"));
    // Both calls must give one shared controller, otherwise a refresh in one place would not reach
    // readers in another.
    EXPECT_EQ(&firmaController(), &firmaController());
}

}  // namespace firma_controller_test
