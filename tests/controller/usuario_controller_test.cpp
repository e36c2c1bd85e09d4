/*
 * Exercises the administration of users: searching the list, checking a form, saving it, deleting
 * a user and resetting a password. A form travels as a DatosDeUsuario, which erroresDeUsuario
 * judges field by field and guardarUsuario stores on behalf of whoever is signed in, answering
 * with an outcome and, for some refusals, a reason. Tests build forms with nuevo and edicion, open
 * a session with enSesion, and then compare the stored rows, the number of users and the passwords
 * that entra accepts. Session, search and lists belong to shared controllers, so the fixture
 * clears the first two, and tests refresh a list before they rely on it.
 */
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
        // A search left over from another test would narrow the list and upset the sizes expected
        // of it.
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
    // Works only while the user still has the password that registrar gave him, and while he is
    // active.
    static void enSesion(const UsuarioModel& u) {
        ASSERT_TRUE(run(authController().iniciarSesion(*u.correo, hashPassword("clave-" + u.nombre))));
    }
    // False for a deactivated user too, even with his right password, so a false alone does not
    // prove that the password changed.
    static bool entra(const QString& correo, const QString& clave) {
        return run(Database().loginUserConClave(correo, hashPassword(clave))).has_value();
    }
    // The empty first field marks a new user. His identification and e-mail belong to none of the
    // registered users, so a case that wants a clash has to put one in.
    static DatosDeUsuario nuevo(const QString& perfil) {
        return DatosDeUsuario{std::nullopt, "4-55-66", "Bea",       "6123",     "bea@x.pa",
                              "ACT",        perfil,    "clave-bea", "clave-bea"};
    }
    // Changes the name, clears the telephone, deactivates the user and leaves both password fields
    // empty; identification and e-mail stay as they were.
    static DatosDeUsuario edicion(const UsuarioModel& u, const QString& perfil) {
        return DatosDeUsuario{u, u.identificacion, u.nombre + " B.", "", *u.correo, "DES", perfil, {}, {}};
    }
    // Without a search text the query returns all stored users, so this counts what is in the
    // database and not what the controller's list holds.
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

    // "BET" finds "Beto", so the search ignores case; no refresh is needed here, unlike for
    // existenUsuarios.
    c.busqueda.set(QString("BET"));  // a new search re-runs the list
    const auto found = run(c.usuarios.result());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].nombre, "Beto");
    c.busqueda.set(std::nullopt);
    EXPECT_EQ(run(c.usuarios.result()).size(), 2u);
    // Searching and listing leave no user selected.
    EXPECT_EQ(c.usuarioSeleccionado.value(), std::nullopt);
}

// Needs no fixture, since erroresDeUsuario judges the form by itself, without a database or a
// session.
TEST(ErroresDeUsuarioTest, EachFieldSaysWhatIsMissing) {
    const DatosDeUsuario completo{std::nullopt, "8-1", "Ana", "", "ana@x.pa", "ACT", "User", "c", "c"};
    // Changes one thing in a copy of a valid form, so the message that comes back can only stem
    // from that change.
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
    // The confirmation is changed along with the password, so the two agree and the match with the
    // identification "8-1" is the only fault.
    EXPECT_EQ(con([](DatosDeUsuario& d) { d.clave = d.confirmacion = "8-1"; }).clave,
              "La contraseña no puede ser la identificación");
    EXPECT_EQ(con([](DatosDeUsuario& d) { d.confirmacion.clear(); }).confirmacion, "Confirme la contraseña");
    // "c " against "c": a blank at the end counts as a difference.
    EXPECT_EQ(con([](DatosDeUsuario& d) { d.confirmacion = "c "; }).confirmacion,
              "Las contraseñas no coinciden");
    // Editing leaves the password alone.
    const ErroresDeUsuario edicion = con([](DatosDeUsuario& d) {
        // Once editado holds a user, the empty password that a new user's form is refused for is
        // accepted.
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
        // A function and not a ready form, because the users it is built from are registered
        // afresh for each case.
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
             // The identification remains the new user's own, so only the e-mail can cause the
             // refusal.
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
        // The form has no field for this mark, so it is set here to see whether an edit keeps it.
        cajero.esSincronizado = true;
        run(Database().actualizarUserConfirmado(cajero));
        // The Super Admin's case signs in the boss himself; other profiles get a third user.
        // Comparing through QString compares the text, where two plain char pointers would compare
        // addresses.
        if (c.actor) enSesion(c.actor == QString("Super Admin") ? jefe : registrar(3, "Actor", c.actor));
        // Counted after the actor is registered: 3 users with an Admin or a User signed in, 2
        // otherwise. Only registrado may add one.
        const size_t antes = usuarios();
        UsuarioController& uc = usuarioController();
        uc.usuarios.refresh();
        // The list is read before the write, so that it would show the old number if saving did
        // not make it run again.
        run(uc.usuarios.result());

        const DatosDeUsuario datos = c.datos(jefe, cajero);
        EXPECT_EQ(run(guardarUsuario(datos)).resultado, c.esperado);
        EXPECT_EQ(usuarios(), antes + (c.esperado == R::registrado ? 1 : 0));
        // The list was read again after the write.
        EXPECT_EQ(run(uc.usuarios.result()).size(), usuarios());
        if (c.esperado == R::registrado) {
            const UsuarioModel u = run(Database().obtenerUsersPorCampo(QString("4-55-66"))).at(0);
            // Holds in the Super Admin's case as well, where only ids 1 and 2 are taken.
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
            // Neither the creation date nor the synchronised mark is on the form, so an edit has
            // to carry both over from the user being edited.
            EXPECT_EQ(guardado.fechaCreacion, cajero.fechaCreacion);
            EXPECT_EQ(guardado.esSincronizado, true);
            // Deactivated, so he no longer signs in; his password stays.
            EXPECT_FALSE(entra("cajero@x.pa", "clave-Cajero"));
            // Asks about the password regardless of the user's state, which entra cannot do for
            // somebody deactivated.
            EXPECT_TRUE(run(Database().verificarClaveUsuario(cajero.id, hashPassword("clave-Cajero"))));
        } else {
            // Whatever else happened, the cashier's whole row has to equal the one stored before.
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
    // Only the stored row changes; otro keeps the profile "Admin", as a list read earlier would,
    // and has the same id 2.
    run(Database().actualizarUserConfirmado(ascendido));
    EXPECT_EQ(run(resetearClaveDeUsuario(otro, "nueva")).resultado, R::sinPermiso);
    EXPECT_EQ(run(borrarUsuario(otro)).resultado, R::sinPermiso);
    EXPECT_TRUE(run(Database().obtenerUserPorId(otro.id)));
    EXPECT_TRUE(entra("otro@x.pa", "clave-Otro"));

    const UsuarioModel beto = registrar(3, "Beto", "User");
    // The answer is fallido and not sinPermiso: the Admin may reset this user's password, but the
    // identification is not accepted as one.
    EXPECT_EQ(run(resetearClaveDeUsuario(beto, beto.identificacion)).resultado, R::fallido);
    EXPECT_TRUE(entra("beto@x.pa", "clave-Beto"));
    EXPECT_EQ(run(resetearClaveDeUsuario(beto, "otra clave")).resultado, R::hecho);
    EXPECT_TRUE(entra("beto@x.pa", "otra clave"));
    EXPECT_FALSE(entra("beto@x.pa", "clave-Beto"));

    UsuarioController& uc = usuarioController();
    uc.usuarios.refresh();
    // The list is read with 3 users first; the 2 found after the deletion, with no refresh in
    // between, show that borrarUsuario ran it again.
    ASSERT_EQ(run(uc.usuarios.result()).size(), 3u);
    EXPECT_EQ(run(borrarUsuario(beto)).resultado, R::hecho);
    EXPECT_FALSE(run(Database().obtenerUserPorId(beto.id)));
    EXPECT_EQ(run(uc.usuarios.result()).size(), 2u);

    // Demoted since signing in: the administrator may touch nobody.
    UsuarioModel degradado = admin;
    degradado.perfil = "User";
    // The session was opened while he was an Admin, so the refusals below can only come from the
    // profile stored now.
    run(Database().actualizarUserConfirmado(degradado));
    const UsuarioModel carla = registrar(4, "Carla", "User");
    EXPECT_EQ(run(borrarUsuario(carla)).resultado, R::sinPermiso);
    EXPECT_EQ(run(resetearClaveDeUsuario(carla, "nueva")).resultado, R::sinPermiso);
    EXPECT_TRUE(entra("carla@x.pa", "clave-Carla"));
}

// The edit and the delete await their commit: the database's refusal comes back with its reason,
// and the user stays as he was.
TEST_F(UsuarioControllerTest, AQueuedWriteThatFailsIsToldNotTakenForDone) {
    const UsuarioModel admin = registrar(1, "Ana", "Admin");
    const UsuarioModel cajero = registrar(2, "Beto", "User");
    enSesion(admin);
    // Covers all three statements, so the write is aborted whichever one it uses. The triggers
    // come after the users are registered, or those inserts would be refused too.
    for (const char* cuando : {"INSERT", "UPDATE", "DELETE"})
        rawExec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON \"UsuarioModel\" "
                               "BEGIN SELECT RAISE(ABORT, 'full'); END;")
                    .arg(cuando));
    const GuardadoDeUsuario guardado = run(guardarUsuario(edicion(cajero, "User")));
    EXPECT_EQ(guardado.resultado, GuardadoDeUsuario::Resultado::fallido);
    // The word after the colon is the text raised by the trigger, so the database's own reason
    // reaches the caller.
    EXPECT_EQ(guardado.detalle, "La base de datos rechazó el cambio: full");
    const CambioDeUsuario borrado = run(borrarUsuario(cajero));
    EXPECT_EQ(borrado.resultado, CambioDeUsuario::Resultado::fallido);
    EXPECT_EQ(borrado.detalle, "La base de datos rechazó el cambio: full");
    EXPECT_EQ(run(Database().obtenerUserPorId(cajero.id)), cajero);
}

// There is always an active Super Admin: no edit, deactivation or deletion takes away the last one,
// and the first user of a shop is one.
TEST_F(UsuarioControllerTest, NoChangeLeavesTheShopWithoutAnActiveSuperAdmin) {
    using G = GuardadoDeUsuario::Resultado;
    using C = CambioDeUsuario::Resultado;
    const QString motivo = "La tienda debe conservar al menos un Super Admin activo.";
    struct Caso {
        const char* nombre;
        bool otroSuperAdminActivo;  // besides the one signed in
        std::function<G(const UsuarioModel& jefe)> cambio;
        G esperado;
    };
    // Unlike edicion it keeps the name and lets the case choose profile and state, so a refusal
    // can be put down to those two.
    const auto edicionDe = [](UsuarioModel u, const char* perfil, const char* estado) {
        return DatosDeUsuario{u, u.identificacion, u.nombre, "", *u.correo, estado, perfil, {}, {}};
    };
    // The state " des" counts as a deactivation despite its blank and small letters. The renaming
    // shows that the last Super Admin can still be edited as long as he keeps his profile and
    // stays active.
    const std::vector<Caso> casos{
        {"the last one made Admin", false,
         [&](auto& jefe) { return run(guardarUsuario(edicionDe(jefe, "Admin", "ACT"))).resultado; },
         G::sinSuperAdmin},
        {"the last one deactivated", false,
         [&](auto& jefe) { return run(guardarUsuario(edicionDe(jefe, "Super Admin", "DES"))).resultado; },
         G::sinSuperAdmin},
        {"the last one deactivated in lower case", false,
         [&](auto& jefe) { return run(guardarUsuario(edicionDe(jefe, "Super Admin", " des"))).resultado; },
         G::sinSuperAdmin},
        {"one of two made Admin", true,
         [&](auto& jefe) { return run(guardarUsuario(edicionDe(jefe, "Admin", "ACT"))).resultado; },
         G::actualizado},
        {"the last one renamed", false,
         [&](auto& jefe) {
             DatosDeUsuario d = edicionDe(jefe, "Super Admin", "ACT");
             d.nombre = "Jefe Nuevo";
             return run(guardarUsuario(d)).resultado;
         },
         G::actualizado},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TearDown();
        SetUp();
        const UsuarioModel jefe = registrar(1, "Jefe", "Super Admin");
        // A deactivated Super Admin does not count.
        UsuarioModel dormido = registrar(2, "Dormido", "Super Admin");
        // He is registered as active and then switched off in the database, so he holds the
        // profile without satisfying the rule.
        dormido.estado = "DES";
        run(Database().actualizarUserConfirmado(dormido));
        if (c.otroSuperAdminActivo) registrar(3, "Otro", "Super Admin");
        enSesion(jefe);
        EXPECT_EQ(c.cambio(jefe), c.esperado);
        if (c.esperado == G::sinSuperAdmin) {
            EXPECT_EQ(run(Database().obtenerUserPorId(jefe.id)), jefe);
        }
    }

    // Deleting: the last active one stays, one of two may go.
    TearDown();
    SetUp();
    const UsuarioModel jefe = registrar(1, "Jefe", "Super Admin");
    enSesion(jefe);
    // The boss is signed in and deletes himself, so he does not lack the profile; the refusal
    // comes from being the last one.
    const CambioDeUsuario borrado = run(borrarUsuario(jefe));
    EXPECT_EQ(borrado.resultado, C::sinSuperAdmin);
    EXPECT_EQ(borrado.detalle, motivo);
    EXPECT_TRUE(run(Database().obtenerUserPorId(jefe.id)));
    const GuardadoDeUsuario refused = run(guardarUsuario(edicionDe(jefe, "User", "ACT")));
    EXPECT_EQ(refused.detalle, motivo);
    const UsuarioModel otro = registrar(3, "Otro", "Super Admin");
    // With two active Super Admins one may go, since the boss remains.
    EXPECT_EQ(run(borrarUsuario(otro)).resultado, C::hecho);
    EXPECT_TRUE(entra("jefe@x.pa", "clave-Jefe"));
}

// Nobody is signed in here: while no user is stored, guardarUsuario accepts a form without a
// session, which it refuses once users exist.
TEST_F(UsuarioControllerTest, TheFirstUserIsAnActiveSuperAdmin) {
    using G = GuardadoDeUsuario::Resultado;
    struct Caso {
        const char* perfil;
        const char* estado;
        G esperado;
    };
    // The accepted form comes last, because the sign-in after the loop relies on the database that
    // this case leaves behind.
    for (const Caso c :
         {Caso{"Admin", "ACT", G::sinSuperAdmin}, Caso{"User", "ACT", G::sinSuperAdmin},
          Caso{"Super Admin", "DES", G::sinSuperAdmin}, Caso{"Super Admin", "ACT", G::registrado}}) {
        SCOPED_TRACE(std::string(c.perfil) + " " + c.estado);
        TearDown();
        SetUp();
        DatosDeUsuario d = nuevo(c.perfil);
        d.estado = c.estado;
        const GuardadoDeUsuario r = run(guardarUsuario(d));
        EXPECT_EQ(r.resultado, c.esperado);
        // A refused first user must not be stored, or the next one would no longer be the first.
        EXPECT_EQ(usuarios(), c.esperado == G::registrado ? 1u : 0u);
        if (c.esperado == G::sinSuperAdmin) {
            EXPECT_EQ(r.detalle, "El primer usuario debe ser un Super Admin activo.");
        }
    }
    EXPECT_TRUE(entra("bea@x.pa", "clave-bea"));
}

// A refusal names its reason; the e-mail is compared as it would be read, and the long forms of
// e-mail and password are refused before anything is written.
TEST_F(UsuarioControllerTest, RefusalsNameTheirReasonAndEmailsAreComparedNormalised) {
    using G = GuardadoDeUsuario::Resultado;
    const UsuarioModel jefe = registrar(1, "Jefe", "Super Admin");
    const UsuarioModel cajero = registrar(2, "Cajero", "User");
    enSesion(jefe);
    struct Caso {
        const char* nombre;
        std::function<DatosDeUsuario()> datos;
        G esperado;
        QString detalle;      // the outcome's text, for a refused write
        QString errorCorreo;  // the message under the e-mail, for invalid input
        QString errorClave;
    };
    const QString correoRepetido = "Ya existe un usuario con ese correo.";
    // These cases share one database. The only one that stores a user comes last, since its
    // identification "4-55-66" would clash with the other new forms if it came earlier.
    const std::vector<Caso> casos{
        {"a new user with a taken e-mail",
         [&] {
             DatosDeUsuario d = nuevo("User");
             d.correo = *cajero.correo;
             return d;
         },
         G::noRegistrado,
         correoRepetido,
         {},
         {}},
        {"a taken e-mail with a zero-width space and a full-width letter",
         [&] {
             DatosDeUsuario d = nuevo("User");
             d.correo = QString::fromUtf8("caj\u200Bero@x.\uFF50a");
             return d;
         },
         G::noRegistrado,
         correoRepetido,
         {},
         {}},
        {"a taken identification",
         [&] {
             DatosDeUsuario d = nuevo("User");
             d.identificacion = cajero.identificacion;
             return d;
         },
         G::noRegistrado,
         "Ya existe un usuario con esa identificación.",
         {},
         {}},
        {"an edit to a taken e-mail",
         [&] {
             DatosDeUsuario d = edicion(cajero, "User");
             // edicion would deactivate him; he stays active here so that the case is about the
             // e-mail.
             d.estado = "ACT";
             d.correo = *jefe.correo;
             return d;
         },
         G::fallido,
         correoRepetido,
         {},
         {}},
        {"a local part of 65 characters",
         [&] {
             DatosDeUsuario d = nuevo("User");
             // One character over the limit of 64; the last case uses exactly 64.
             d.correo = QString(65, u'b') + "@x.pa";
             return d;
         },
         G::invalido,
         {},
         "La parte del correo antes de la @ admite hasta 64 caracteres.",
         {}},
        {"a password of 1,025 characters",
         [&] {
             DatosDeUsuario d = nuevo("User");
             d.clave = d.confirmacion = QString(1025, u'c');
             return d;
         },
         G::invalido,
         {},
         {},
         "La contraseña admite hasta 1024 caracteres."},
        {"a local part of 64 characters and a password of 1,024",
         [&] {
             DatosDeUsuario d = nuevo("User");
             d.correo = QString(64, u'b') + "@x.pa";
             d.clave = d.confirmacion = QString(1024, u'c');
             return d;
         },
         G::registrado,
         {},
         {},
         {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const size_t antes = usuarios();
        const DatosDeUsuario datos = c.datos();
        const ErroresDeUsuario errores = erroresDeUsuario(datos);
        // A taken e-mail gives no message here, because the form alone cannot tell; it shows up
        // only in the outcome of guardarUsuario.
        EXPECT_EQ(errores.correo, c.errorCorreo);
        EXPECT_EQ(errores.clave, c.errorClave);
        const GuardadoDeUsuario r = run(guardarUsuario(datos));
        EXPECT_EQ(r.resultado, c.esperado);
        EXPECT_EQ(r.detalle, c.detalle);
        EXPECT_EQ(usuarios(), antes + (c.esperado == G::registrado ? 1 : 0));
    }
    // Covers the refused edit: neither the new name nor the boss's e-mail may have reached his
    // row.
    EXPECT_EQ(run(Database().obtenerUserPorId(cajero.id)), cajero);
    // The sign-in shows that the longest e-mail and password allowed are stored whole.
    EXPECT_TRUE(entra(QString(64, u'b') + "@x.pa", QString(1024, u'c')));
}

}  // namespace usuario_controller_test
