/*
 * Checks how the application's one selling controller comes to be. The first call of
 * `sellingController()` makes the cart service through a replaceable factory, starts the cart and
 * reads the saved printer name, without waiting for either. Later calls give the same instance, so
 * each test resets it before and after.
 */
#include "controller/selling/selling_services.h"

#include <gtest/gtest.h>

#include "model/collections.h"
#include "service/database/database.h"
#include "support/db_fixture.h"

namespace selling_services_test {

using kestrova::test::run;
using kestrova::test::spinUntil;
using namespace std::chrono_literals;

// The controller as the application makes it on first use, the cart service's pause shortened.
class SellingServicesTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void SetUp() override {
        DbFixture::SetUp();
        resetSellingControllerForTesting({.cartService = [this] {
            auto made = std::make_unique<CartService>(std::vector<ProductoModel>{}, 1ms);
            // Ownership leaves with the returned pointer; this one is only for comparing
            // addresses.
            madeService = made.get();
            return made;
        }});
    }
    void TearDown() override {
        // The controller is reset before the base fixture takes down the database it reads from.
        resetSellingControllerForTesting();
        DbFixture::TearDown();
    }
    CartService* madeService = nullptr;
};

TEST_F(SellingServicesTest, TheCartServiceStartsWithoutLines) {
    EXPECT_TRUE(makeCartService()->productos().empty());
}

TEST_F(SellingServicesTest, TheControllerStartsItsCartAndLoadsTheSavedPrinter) {
    TiendaModel t;
    t.id = 1;
    t.vimpresora = QString(" Caja 2 ");
    // Stored before the first use, because making the controller is what reads the printer name.
    run(Database().agregarTienda(t));

    EXPECT_EQ(madeService, nullptr);  // nothing is made before the first use
    SellingController& c = sellingController();
    EXPECT_EQ(&c.cartService, madeService);
    EXPECT_TRUE(c.carro().value().isLoading());  // CartStarted is under way, not awaited

    // The cart and the printer name arrive separately, so the wait covers both.
    ASSERT_TRUE(spinUntil([&] { return c.carro().value().isLoaded() && c.impresora.value() == "Caja 2"; }));
    EXPECT_TRUE(c.carro().value().cart->items.empty());
    EXPECT_EQ(&sellingController(), &c);  // one instance
}

}  // namespace selling_services_test
