/*
 * Checks that refreshing the shared store controller replaces its value without blanking it. A
 * successful refresh publishes what the database now holds; a failed one throws to the caller and
 * keeps the last value.
 */
#include "controller/tienda_controller.h"

#include "controller/controller_fixture.h"

namespace tienda_controller_test {

using kestrova::test::run;

class TiendaControllerTest : public ControllerFixture {
  protected:
    static TiendaModel store(QString secuencial) {
        TiendaModel t;
        t.id = 1;
        t.identificacion = "155";
        t.secuencial = std::move(secuencial);
        return t;
    }
};

TEST_F(TiendaControllerTest, RefreshPublishesTheCurrentStoreWithoutShowingItLoading) {
    TiendaController& c = tiendaController();
    c.tienda.refresh();
    EXPECT_EQ(run(c.tienda.result()), std::nullopt);

    run(Database().agregarTienda(store("001-001-1")));
    // Raises the stored sequence from 1 to 2 behind the controller's back, so the refresh has
    // something new to show.
    run(Database().actualizarSecuencial());
    bool emptied = false;
    // Remembers any change that left the value empty, even for a moment; looking only at the end
    // would miss it.
    QObject::connect(&c.tienda, &ObservableBase::changed, [&] { emptied = emptied || !c.tienda.value(); });
    run(c.refresh());
    EXPECT_FALSE(c.tienda.isLoading());
    ASSERT_TRUE(c.tienda.value() && *c.tienda.value());
    EXPECT_EQ((*c.tienda.value())->secuencial, "001-001-2");
    EXPECT_FALSE(emptied);
}

TEST_F(TiendaControllerTest, AFailedRefreshReachesTheCallerAndLeavesTheValue) {
    TiendaController& c = tiendaController();
    run(Database().agregarTienda(store("001-001-7")));
    // Gives the controller a good value, which the failed refresh below must keep.
    run(c.refresh());
    // A database without the store collection: the read fails.
    Database::setSchemasForTesting({&UsuarioModel::schema()});
    Database::resetForTesting();
    removeDatabaseFiles();
    EXPECT_ANY_THROW(run(c.refresh()));
    EXPECT_EQ(c.tienda.status(), AsyncStatus::data);
    EXPECT_EQ((*c.tienda.value())->secuencial, "001-001-7");
}

}  // namespace tienda_controller_test
