#include "controller/usuario_controller.h"

#include "controller/controller_fixture.h"

namespace usuario_controller_test {

using kestrova::test::run;

class UsuarioControllerTest : public ControllerFixture {};

TEST_F(UsuarioControllerTest, TheListFollowsTheSearchAndExistenceFollowsARefresh) {
    UsuarioController& c = usuarioController();
    c.busqueda.set(std::nullopt);
    c.existenUsuarios.refresh();
    EXPECT_FALSE(run(c.existenUsuarios.result()));
    c.usuarios.refresh();
    EXPECT_TRUE(run(c.usuarios.result()).empty());

    ASSERT_TRUE(run(Database().registrarUsuarioConClave(usuario(1, "Ana"))));
    ASSERT_TRUE(run(Database().registrarUsuarioConClave(usuario(2, "Beto"))));
    EXPECT_FALSE(run(c.existenUsuarios.result()));  // re-runs only when refreshed
    c.existenUsuarios.refresh();
    EXPECT_TRUE(run(c.existenUsuarios.result()));

    c.busqueda.set(QString("BET"));  // a new search re-runs the list
    const auto found = run(c.usuarios.result());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].nombre, "Beto");
    c.busqueda.set(std::nullopt);
    EXPECT_EQ(run(c.usuarios.result()).size(), 2u);
    EXPECT_EQ(c.usuarioSeleccionado.value(), std::nullopt);
}

}  // namespace usuario_controller_test
