#include "controller/selling/selling_services.h"

#include <gtest/gtest.h>

#include "model/collections.h"
#include "service/backend/service_locator.h"
#include "service/database/database.h"
#include "support/db_fixture.h"

namespace selling_services_test {

using kestrova::test::run;
using kestrova::test::spinUntil;
using namespace std::chrono_literals;

// The two factories as start-up registers them, the cart service's pause shortened.
class SellingServicesTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void SetUp() override {
        DbFixture::SetUp();
        serviceLocator().resetForTesting();
        serviceLocator().registerLazySingleton<CartService>(
            [] { return std::make_unique<CartService>(std::vector<ProductoModel>{}, 1ms); });
        serviceLocator().registerLazySingleton<SellingController>(makeSellingController);
    }
    void TearDown() override {
        serviceLocator().resetForTesting();
        DbFixture::TearDown();
    }
};

TEST_F(SellingServicesTest, TheCartServiceStartsWithoutLines) {
    EXPECT_TRUE(makeCartService()->productos().empty());
}

TEST_F(SellingServicesTest, TheControllerStartsItsCartAndLoadsTheSavedPrinter) {
    TiendaModel t;
    t.id = 1;
    t.vimpresora = QString(" Caja 2 ");
    run(Database().agregarTienda(t));

    SellingController& c = serviceLocator().get<SellingController>();
    EXPECT_EQ(&c.cartService, &serviceLocator().get<CartService>());
    EXPECT_TRUE(c.carro().value().isLoading());  // CartStarted is under way, not awaited

    ASSERT_TRUE(spinUntil([&] { return c.carro().value().isLoaded() && c.impresora.value() == "Caja 2"; }));
    EXPECT_TRUE(c.carro().value().cart->items.empty());
    EXPECT_EQ(&serviceLocator().get<SellingController>(), &c);  // one instance
}

}  // namespace selling_services_test
