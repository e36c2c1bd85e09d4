#include "controller/usuario_controller.h"

#include <functional>

#include "controller/auth_controller.h"
#include "controller/controller_fixture.h"
#include "helper/password_hash.h"

namespace usuario_controller_test {

using kestrova::test::run;

class UsuarioControllerTest : public ControllerFixture {
  protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        authController().setSesion(std::nullopt);
        usuarioController().busqueda.set(std::nullopt);
    }
    void TearDown() override {
        authController().setSesion(std::nullopt);
        ControllerFixture::TearDown();
    }
    // A stored user whose password is "clave-" followed by his name.
    static UsuarioModel registrar(int64_t id, const QString& nombre, const QString& perfil) {
        const UsuarioModel u = usuario(id, nombre, perfil);
        EXPECT_TRUE(run(Database().registrarUsuarioConClaveInicial(u, hashPassword("clave-" + nombre))));
        return u;
    }
    static void enSesion(const UsuarioModel& u) {
        ASSERT_TRUE(run(authController().iniciarSesion(*u.correo, hashPassword("clave-" + u.nombre))));
    }
    static bool entra(const QString& correo, const QString& clave) {
        return run(Database().loginUserConClave(correo, hashPassword(clave))).has_value();
    }
    static DatosDeUsuario nuevo(const QString& perfil) {
        return DatosDeUsuario{std::nullopt, "4-55-66", "Bea",       "6123",     "bea@x.pa",
                              "ACT",        perfil,    "clave-bea", "clave-bea"};
    }
    static DatosDeUsuario edicion(const UsuarioModel& u, const QString& perfil) {
        return DatosDeUsuario{u, u.identificacion, u.nombre + " B.", "", *u.correo, "DES", perfil, {}, {}};
    }
    static size_t usuarios() { return run(Database().obtenerUsersPorCampo(std::nullopt)).size(); }
};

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

TEST(ErroresDeUsuarioTest, EachFieldSaysWhatIsMissing) {
    const DatosDeUsuario completo{std::nullopt, "8-1", "Ana", "", "ana@x.pa", "ACT", "User", "c", "c"};
    const auto con = [&](auto cambio) {
        DatosDeUsuario d = completo;
        cambio(d);
        return erroresDeUsuario(d);
    };
    EXPECT_TRUE(erroresDeUsuario(completo).ninguno());
    EXPECT_EQ(con([](DatosDeUsuario& d) { d.identificacion.clear(); }).identificacion,
              "Identificación es requerido");
    EXPECT_EQ(con([](DatosDeUsuario& d) { d.nombre.clear(); }).nombre, "Nombre es requerido");
    EXPECT_EQ(con([](DatosDeUsuario& d) { d.correo.clear(); }).correo, "Correo is requirido");
    EXPECT_EQ(con([](DatosDeUsuario& d) { d.clave.clear(); }).clave, "Ingrese la contraseña");
    EXPECT_EQ(con([](DatosDeUsuario& d) { d.clave = d.confirmacion = "8-1"; }).clave,
              "La contraseña no puede ser la identificación");
    EXPECT_EQ(con([](DatosDeUsuario& d) { d.confirmacion.clear(); }).confirmacion, "Confirme la contraseña");
    EXPECT_EQ(con([](DatosDeUsuario& d) { d.confirmacion = "c "; }).confirmacion,
              "Las contraseñas no coinciden");
    // Editing leaves the password alone.
    const ErroresDeUsuario edicion = con([](DatosDeUsuario& d) {
        d.editado = UsuarioModel{};
        d.clave = d.confirmacion = QString();
    });
    EXPECT_TRUE(edicion.ninguno());
}

TEST_F(UsuarioControllerTest, SavingChecksTheProfilesWhenItRunsAndKeepsWhatTheFormDoesNotShow) {
    using R = GuardadoDeUsuario::Resultado;
    struct Caso {
        const char* nombre;
        const char* actor;  // none: nobody signed in
        std::function<DatosDeUsuario(const UsuarioModel& jefe, const UsuarioModel& cajero)> datos;
        R esperado;
    };
    const std::vector<Caso> casos{
        {"invalid", "Admin",
         [](auto&, auto&) {
             DatosDeUsuario d = nuevo("User");
             d.nombre.clear();
             return d;
         },
         R::invalido},
        {"profile User", "User", [](auto&, auto&) { return nuevo("User"); }, R::sinPermiso},
        {"nobody signed in once users exist", nullptr, [](auto&, auto&) { return nuevo("User"); },
         R::sinPermiso},
        {"an Admin gives Super Admin", "Admin", [](auto&, auto&) { return nuevo("Super Admin"); },
         R::sinPermiso},
        {"an Admin edits a Super Admin", "Admin", [](auto& jefe, auto&) { return edicion(jefe, "Admin"); },
         R::sinPermiso},
        {"a taken e-mail", "Admin",
         [](auto&, auto& cajero) {
             DatosDeUsuario d = nuevo("User");
             d.correo = *cajero.correo;
             return d;
         },
         R::noRegistrado},
        {"new", "Admin", [](auto&, auto&) { return nuevo("Admin"); }, R::registrado},
        {"edited", "Admin", [](auto&, auto& cajero) { return edicion(cajero, "User"); }, R::actualizado},
        {"a Super Admin gives Super Admin", "Super Admin", [](auto&, auto&) { return nuevo("Super Admin"); },
         R::registrado},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TearDown();
        SetUp();
        const UsuarioModel jefe = registrar(1, "Jefe", "Super Admin");
        UsuarioModel cajero = registrar(2, "Cajero", "User");
        cajero.esSincronizado = true;
        run(Database().actualizarUser(cajero));
        if (c.actor) enSesion(c.actor == QString("Super Admin") ? jefe : registrar(3, "Actor", c.actor));
        const size_t antes = usuarios();
        UsuarioController& uc = usuarioController();
        uc.usuarios.refresh();
        run(uc.usuarios.result());

        const DatosDeUsuario datos = c.datos(jefe, cajero);
        EXPECT_EQ(run(guardarUsuario(datos)).resultado, c.esperado);
        EXPECT_EQ(usuarios(), antes + (c.esperado == R::registrado ? 1 : 0));
        // The list was read again after the write.
        EXPECT_EQ(run(uc.usuarios.result()).size(), usuarios());
        if (c.esperado == R::registrado) {
            const UsuarioModel u = run(Database().obtenerUsersPorCampo(QString("4-55-66"))).at(0);
            EXPECT_GT(u.id, 3);
            EXPECT_TRUE(u.fechaCreacion.isValid());
            EXPECT_EQ(u.perfil, datos.perfil);
            EXPECT_EQ(u.telefono, "6123");
            EXPECT_TRUE(entra("bea@x.pa", "clave-bea"));
        }
        const UsuarioModel guardado = *run(Database().obtenerUserPorId(cajero.id));
        if (c.esperado == R::actualizado) {
            EXPECT_EQ(guardado.nombre, "Cajero B.");
            EXPECT_EQ(guardado.estado, "DES");
            EXPECT_EQ(guardado.fechaCreacion, cajero.fechaCreacion);
            EXPECT_EQ(guardado.esSincronizado, true);
            // Deactivated, so he no longer signs in; his password stays.
            EXPECT_FALSE(entra("cajero@x.pa", "clave-Cajero"));
            EXPECT_TRUE(run(Database().verificarClaveUsuario(cajero.id, hashPassword("clave-Cajero"))));
        } else {
            EXPECT_EQ(guardado, cajero);
        }
        EXPECT_EQ(run(Database().obtenerUserPorId(jefe.id)), jefe);
    }
}

TEST_F(UsuarioControllerTest, DeletingAndResettingGoByTheProfileStoredWhenTheyRun) {
    using R = CambioDeUsuario::Resultado;
    const UsuarioModel admin = registrar(1, "Ana", "Admin");
    UsuarioModel otro = registrar(2, "Otro", "Admin");
    enSesion(admin);
    // The copy the list showed says "Admin"; he became "Super Admin" since.
    UsuarioModel ascendido = otro;
    ascendido.perfil = "Super Admin";
    run(Database().actualizarUser(ascendido));
    EXPECT_EQ(run(resetearClaveDeUsuario(otro, "nueva")).resultado, R::sinPermiso);
    EXPECT_EQ(run(borrarUsuario(otro)).resultado, R::sinPermiso);
    EXPECT_TRUE(run(Database().obtenerUserPorId(otro.id)));
    EXPECT_TRUE(entra("otro@x.pa", "clave-Otro"));

    const UsuarioModel beto = registrar(3, "Beto", "User");
    EXPECT_EQ(run(resetearClaveDeUsuario(beto, beto.identificacion)).resultado, R::fallido);
    EXPECT_TRUE(entra("beto@x.pa", "clave-Beto"));
    EXPECT_EQ(run(resetearClaveDeUsuario(beto, "otra clave")).resultado, R::hecho);
    EXPECT_TRUE(entra("beto@x.pa", "otra clave"));
    EXPECT_FALSE(entra("beto@x.pa", "clave-Beto"));

    UsuarioController& uc = usuarioController();
    uc.usuarios.refresh();
    ASSERT_EQ(run(uc.usuarios.result()).size(), 3u);
    EXPECT_EQ(run(borrarUsuario(beto)).resultado, R::hecho);
    EXPECT_FALSE(run(Database().obtenerUserPorId(beto.id)));
    EXPECT_EQ(run(uc.usuarios.result()).size(), 2u);

    // Demoted since signing in: the administrator may touch nobody.
    UsuarioModel degradado = admin;
    degradado.perfil = "User";
    run(Database().actualizarUser(degradado));
    const UsuarioModel carla = registrar(4, "Carla", "User");
    EXPECT_EQ(run(borrarUsuario(carla)).resultado, R::sinPermiso);
    EXPECT_EQ(run(resetearClaveDeUsuario(carla, "nueva")).resultado, R::sinPermiso);
    EXPECT_TRUE(entra("carla@x.pa", "clave-Carla"));
}

// The edit and the delete are queued writes that report no failure of their own: reading the user
// back tells, and he stays as he was.
TEST_F(UsuarioControllerTest, AQueuedWriteThatFailsIsToldNotTakenForDone) {
    const UsuarioModel admin = registrar(1, "Ana", "Admin");
    const UsuarioModel cajero = registrar(2, "Beto", "User");
    enSesion(admin);
    for (const char* cuando : {"INSERT", "UPDATE", "DELETE"})
        rawExec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON \"UsuarioModel\" "
                               "BEGIN SELECT RAISE(ABORT, 'full'); END;")
                    .arg(cuando));
    EXPECT_EQ(run(guardarUsuario(edicion(cajero, "User"))).resultado, GuardadoDeUsuario::Resultado::fallido);
    EXPECT_EQ(run(borrarUsuario(cajero)).resultado, CambioDeUsuario::Resultado::fallido);
    EXPECT_EQ(run(Database().obtenerUserPorId(cajero.id)), cajero);
}

}  // namespace usuario_controller_test
