/*
 * Exercises signing in, changing one's own password and setting or registering another user's,
 * against a database that the tests fill through registrar. The session is held by the shared
 * authController, so SetUp and TearDown clear it, and tests that switch users clear it again in
 * between. An outcome is checked twice: by what the function answers, and by entra, which asks the
 * database directly whether an e-mail and a password match.
 */
#include "controller/user_passwords.h"

#include "controller/auth_controller.h"
#include "controller/controller_fixture.h"
#include "helper/password_hash.h"

namespace user_passwords_test {

using kestrova::test::run;

class UserPasswordsTest : public ControllerFixture {
  protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        authController().setSesion(std::nullopt);
    }
    // Runs in the reverse order of SetUp, so the session is cleared while the fixture is still up.
    void TearDown() override {
        authController().setSesion(std::nullopt);
        ControllerFixture::TearDown();
    }
    // A stored user whose password is "clave-" followed by his name.
    static UsuarioModel registrar(int64_t id, const QString& nombre, const QString& perfil = "Admin",
                                  const QString& estado = "ACT") {
        const UsuarioModel u = usuario(id, nombre, perfil, estado);
        // EXPECT is used because ASSERT cannot return from a function that yields a value; after a
        // failed store the user still comes back and the test goes on.
        EXPECT_TRUE(run(Database().registrarUsuarioConClaveInicial(u, hashPassword("clave-" + nombre))));
        return u;
    }
    // Goes past iniciarSesionConClave and authController, so it tells which password the database
    // accepts without opening a session there.
    static bool entra(const QString& correo, const QString& clave) {
        return run(Database().loginUserConClave(correo, hashPassword(clave))).has_value();
    }
};

TEST_F(UserPasswordsTest, SignInTakesThePasswordAsTyped) {
    using R = InicioDeSesion::Resultado;
    const UsuarioModel ana = registrar(1, "Ana");
    registrar(2, "Des", "Admin", "DES");
    // A password kept by an earlier version, as the bare digest of the typed text, still signs in.
    const UsuarioModel vieja = usuario(3, "Vieja", "Admin");
    ASSERT_TRUE(run(Database().registrarUsuarioConClave(vieja)));
    ClaveUsuarioModel legado;
    legado.user.set(vieja);
    legado.claveIngreso = hashPassword("antigua");
    // The password row is put by hand because the registering calls would not necessarily leave
    // the bare digest that this case needs.
    onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { claveUsuarioModels(h).put(legado); }); });
    const struct {
        const char* nombre;
        QString correo, clave;
        R esperado;
    } casos[] = {
        {"right", "ana@x.pa", "clave-Ana", R::iniciada},
        {"a blank more", "ana@x.pa", "clave-Ana ", R::rechazada},
        {"its digest", "ana@x.pa", hashPassword("clave-Ana"), R::rechazada},
        {"unknown e-mail", "nadie@x.pa", "clave-Ana", R::rechazada},
        {"deactivated", "des@x.pa", "clave-Des", R::rechazada},
        {"stored by an earlier version", "vieja@x.pa", "antigua", R::iniciada},
        // The e-mail is read as the users form stores it.
        {"an invisible character and a full-width letter", QString::fromUtf8("an\u200Ba@x.\uFF50a"),
         "clave-Ana", R::iniciada},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The first row leaves Ana signed in; without this, the next row, a refusal, would still
        // find a user in session.
        authController().setSesion(std::nullopt);
        const InicioDeSesion inicio = run(iniciarSesionConClave(c.correo, c.clave));
        EXPECT_EQ(inicio.resultado, c.esperado);
        EXPECT_EQ(inicio.usuario.has_value(), c.esperado == R::iniciada);
        EXPECT_EQ(authController().usuarioEnSesion().has_value(), c.esperado == R::iniciada);
        if (inicio.usuario) {
            EXPECT_EQ(seller().value(), inicio.usuario);
        }
    }
    EXPECT_EQ(run(iniciarSesionConClave("ana@x.pa", "clave-Ana")).usuario, ana);
}

TEST_F(UserPasswordsTest, ASignInThatCannotRunSaysWhy) {
    registrar(1, "Ana");
    // With its table renamed the sign-in cannot read the users, which has to come back as fallida
    // with a detail and not as rechazada, the answer to a wrong password.
    rawExec(R"(ALTER TABLE "UsuarioModel" RENAME TO "UsuarioApartado")");
    const InicioDeSesion inicio = run(iniciarSesionConClave("ana@x.pa", "clave-Ana"));
    EXPECT_EQ(inicio.resultado, InicioDeSesion::Resultado::fallida);
    EXPECT_FALSE(inicio.detalle.isEmpty());
    EXPECT_FALSE(authController().usuarioEnSesion());
    rawExec(R"(ALTER TABLE "UsuarioApartado" RENAME TO "UsuarioModel")");
}

TEST_F(UserPasswordsTest, AUsersPasswordChecksOutOnlyAsTyped) {
    const UsuarioModel ana = registrar(1, "Ana");
    EXPECT_TRUE(run(claveDeUsuarioCorrecta(ana, "clave-Ana")));
    // Differs from the right password only in the case of one letter.
    EXPECT_FALSE(run(claveDeUsuarioCorrecta(ana, "clave-ana")));
    EXPECT_FALSE(run(claveDeUsuarioCorrecta(ana, "")));
    EXPECT_FALSE(run(claveDeUsuarioCorrecta(std::nullopt, "clave-Ana")));
    EXPECT_FALSE(run(claveDeUsuarioCorrecta(usuario(9, "Ana"), "clave-Ana")));  // not stored
}

TEST_F(UserPasswordsTest, ChangingOnesOwnPasswordNeedsTheCurrentOne) {
    using R = CambioDeClave::Resultado;
    // Ana's identification is "8-1", which is why that new password is refused. In the last row
    // the blanks around "nueva" belong to the password, and entra is later asked with them.
    const struct {
        const char* nombre;
        bool enSesion;
        QString actual, nueva;
        R esperado;
    } casos[] = {
        {"nobody signed in", false, "clave-Ana", "nueva", R::sinUsuario},
        {"wrong current", true, "otra", "nueva", R::claveActualIncorrecta},
        {"empty current", true, "", "nueva", R::claveActualIncorrecta},
        {"the identification as new", true, "clave-Ana", "8-1", R::fallida},
        {"a new one of 1,025 characters", true, "clave-Ana", QString(1025, u'n'), R::fallida},
        {"right", true, "clave-Ana", " nueva ", R::cambiada},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A successful change would spoil the next row, so each row starts over with Ana as user 1
        // and her first password.
        TearDown();
        SetUp();
        registrar(1, "Ana");
        if (c.enSesion) {
            ASSERT_EQ(run(iniciarSesionConClave("ana@x.pa", "clave-Ana")).resultado,
                      InicioDeSesion::Resultado::iniciada);
        }
        EXPECT_EQ(run(cambiarClavePropia(c.actual, c.nueva)).resultado, c.esperado);
        // Just one of the two passwords may work afterwards: the new one after cambiada, the old
        // one after any other outcome.
        EXPECT_EQ(entra("ana@x.pa", c.nueva), c.esperado == R::cambiada);
        EXPECT_EQ(entra("ana@x.pa", "clave-Ana"), c.esperado != R::cambiada);
    }
}

TEST_F(UserPasswordsTest, TheAccountHelpersCheckTheProfileWhoeverCallsThem) {
    const UsuarioModel jefa = registrar(1, "Jefa", "Super Admin");
    const UsuarioModel admin = registrar(2, "Admin", "Admin");
    const UsuarioModel cajero = registrar(3, "Cajero", "User");
    const UsuarioModel otro = registrar(4, "Otro", "User");
    const auto entrarComo = [](const UsuarioModel& u) {
        authController().setSesion(std::nullopt);
        ASSERT_TRUE(run(authController().iniciarSesion(*u.correo, hashPassword("clave-" + u.nombre))));
    };
    // Turns the DatabaseError of a refusal into false; another kind of exception is not caught and
    // fails the test.
    const auto cambia = [](const UsuarioModel& u, const QString& clave) {
        try {
            run(escribirClaveDeUsuario(u.id, clave));
            return true;
        } catch (const DatabaseError&) {
            return false;
        }
    };
    // The rows hold references to the users above. By their outcomes, a User may set only his own
    // password and an Admin a User's but not the Super Admin's.
    const struct {
        const char* nombre;
        const UsuarioModel& actor;
        const UsuarioModel& destino;
        bool cambiada;
    } casos[] = {
        {"a User sets the Super Admin's password", cajero, jefa, false},
        {"a User sets another User's password", cajero, otro, false},
        {"an Admin sets the Super Admin's password", admin, jefa, false},
        {"a User sets his own password", cajero, cajero, true},
        {"an Admin sets a User's password", admin, otro, true},
        {"the Super Admin sets an Admin's password", jefa, admin, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        entrarComo(c.actor);
        // The case's name makes the password unique, so entra cannot succeed with one that an
        // earlier row set for the same user.
        const QString nueva = QStringLiteral("nueva-") + c.nombre;
        EXPECT_EQ(cambia(c.destino, nueva), c.cambiada);
        EXPECT_EQ(entra(*c.destino.correo, nueva), c.cambiada);
        // entrarComo signs in with "clave-" and the name, so a changed password has to go back
        // before that user acts again, as the cashier and the Admin do below.
        if (c.cambiada) {
            authController().setSesion(std::nullopt);
            run(Database().cambiarClaveUsuario(c.destino.id, hashPassword("clave-" + c.destino.nombre)));
        }
    }

    // Nobody signed in, users existing: no password is set.
    authController().setSesion(std::nullopt);
    EXPECT_FALSE(cambia(jefa, "de-nadie"));
    EXPECT_TRUE(entra("jefa@x.pa", "clave-Jefa"));

    // A User registers nobody, a Super Admin least of all; an Admin registers a User.
    entrarComo(cajero);
    EXPECT_THROW(run(registrarUsuarioNuevoConClave(usuario(10, "Intrusa", "Super Admin"), "clave-x")),
                 DatabaseError);
    EXPECT_THROW(run(registrarUsuarioNuevoConClave(usuario(11, "Amigo", "User"), "clave-x")), DatabaseError);
    // The exception alone does not show that nothing was written, so the ids are looked up as
    // well.
    EXPECT_FALSE(run(Database().obtenerUserPorId(10)).has_value());
    EXPECT_FALSE(run(Database().obtenerUserPorId(11)).has_value());
    entrarComo(admin);
    EXPECT_THROW(run(registrarUsuarioNuevoConClave(usuario(12, "Otra Jefa", "Super Admin"), "clave-x")),
                 DatabaseError);
    // The same Admin was refused just above, so it is the profile asked for that decides.
    EXPECT_NO_THROW(run(registrarUsuarioNuevoConClave(usuario(13, "Nuevo", "User"), "clave-Nuevo")));
    EXPECT_FALSE(run(Database().obtenerUserPorId(12)).has_value());
    EXPECT_TRUE(entra("nuevo@x.pa", "clave-Nuevo"));
}

}  // namespace user_passwords_test
