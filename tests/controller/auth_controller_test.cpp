/*
 * Drives the shared authController() against a real database and checks that three things stay in
 * step: its published session, the seller, and the stored session and user-log rows. Tests either
 * sign in through the controller or write a session straight to the database and refresh, which
 * stands for a start with a session kept from before. The last two tests need no database: they
 * check as tables which profile a user counts as and who may administer whom.
 */
#include "controller/auth_controller.h"

#include "controller/controller_fixture.h"
#include "helper/password_hash.h"

namespace auth_controller_test {

using kestrova::test::run;

class AuthControllerTest : public ControllerFixture {
  protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        // The controller outlives each test, so its session is read again from this test's
        // database, and the read is awaited before the test body starts.
        authController().sesion.refresh();
        run(authController().sesion.result());
    }
    static UsuarioModel registrar(int64_t id, QString nombre, QString estado = "ACT") {
        UsuarioModel u = usuario(id, nombre, "Admin", estado);
        EXPECT_TRUE(run(Database().registrarUsuarioConClaveInicial(u, hashPassword("clave-" + nombre))));
        return u;
    }
    // Hashes with the same function as registrar, since the controller takes a hash and not the
    // typed password. Empty when the sign-in is refused.
    static std::optional<UsuarioModel> iniciar(const QString& correo, const QString& password) {
        return run(authController().iniciarSesion(correo, hashPassword(password)));
    }
};

TEST_F(AuthControllerTest, SignInPublishesTheSessionAndMakesItsUserTheSeller) {
    const UsuarioModel ana = registrar(1, "Ana");
    EXPECT_EQ(iniciar("ana@x.pa", "clave-Ana"), ana);
    // Two levels of optional: the outer one is empty while no session value has been read, the
    // inner one when nobody is signed in. Both are checked before the double dereference below.
    ASSERT_TRUE(authController().sesion.value() && *authController().sesion.value());
    const AuthModel s = **authController().sesion.value();
    EXPECT_EQ(s.user.value, ana);
    EXPECT_TRUE(s.userLogId);
    EXPECT_EQ(authController().usuarioEnSesion(), ana);
    EXPECT_EQ(seller().value(), ana);
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return authModels(h).count(); }), 1);
}

TEST_F(AuthControllerTest, RefusedCredentialsChangeNothing) {
    const UsuarioModel ana = registrar(1, "Ana");
    registrar(2, "Des", "DES");
    // Ana signs in first, so that the refusals below have a session and a seller they could
    // wrongly replace.
    ASSERT_TRUE(iniciar("ana@x.pa", "clave-Ana"));
    EXPECT_FALSE(iniciar("ana@x.pa", "otra"));
    EXPECT_FALSE(iniciar("des@x.pa", "clave-Des"));  // deactivated
    EXPECT_EQ(authController().usuarioEnSesion(), ana);
    EXPECT_EQ(seller().value(), ana);
    // One row, from Ana's own sign-in: neither refusal left a log entry.
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return userLogModels(h).count(); }), 1);
}

TEST_F(AuthControllerTest, ANewSignInEndsTheSessionBeforeIt) {
    registrar(1, "Ana");
    const UsuarioModel beto = registrar(2, "Beto");
    ASSERT_TRUE(iniciar("ana@x.pa", "clave-Ana"));
    ASSERT_TRUE(iniciar("beto@x.pa", "clave-Beto"));
    const auto logs = onStorageNow([](DbHandle& h) { return userLogModels(h).findAll(); });
    ASSERT_EQ(logs.size(), 2u);
    // The earlier user's log entry is closed by the second sign-in and the new one stays open,
    // while the single session row now belongs to Beto.
    EXPECT_TRUE(logs[0].fechaLogOut);
    EXPECT_FALSE(logs[1].fechaLogOut);
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return authModels(h).count(); }), 1);
    EXPECT_EQ(seller().value(), beto);
}

TEST_F(AuthControllerTest, SignOutEndsTheSessionAndClearsTheSeller) {
    registrar(1, "Ana");
    ASSERT_TRUE(iniciar("ana@x.pa", "clave-Ana"));
    run(authController().cerrarSesion());
    // The outer value must be there: signed out is a known answer, not a read still pending.
    ASSERT_TRUE(authController().sesion.value());
    EXPECT_FALSE(*authController().sesion.value());
    EXPECT_FALSE(authController().usuarioEnSesion());
    EXPECT_EQ(seller().value(), std::nullopt);
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return authModels(h).count(); }), 0);
    // The session row is deleted, but the log entry stays and carries its sign-out time.
    EXPECT_TRUE(onStorageNow([](DbHandle& h) { return userLogModels(h).findAll(); })[0].fechaLogOut);
    // Its refresh agrees: nobody is signed in.
    authController().sesion.refresh();
    EXPECT_FALSE(run(authController().sesion.result()));
}

TEST_F(AuthControllerTest, TheSessionKeptFromAnEarlierRunIsReadAtStart) {
    const UsuarioModel ana = registrar(1, "Ana");
    AuthModel s;
    s.user.set(ana);
    // Goes past the controller, which therefore learns of this session only through the refresh
    // below.
    run(Database().loginUser(s));
    authController().sesion.refresh();
    const auto current = run(authController().sesion.result());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->user.value, ana);
    EXPECT_EQ(seller().value(), ana);
}

TEST_F(AuthControllerTest, AKeptSessionOfADeactivatedUserIsSignedOutNotRestored) {
    UsuarioModel ana = registrar(1, "Ana");
    AuthModel s;
    s.user.set(ana);
    run(Database().loginUser(s));
    // Mixed case and a trailing blank still count as deactivated.
    ana.estado = "Des ";
    run(Database().actualizarUserConfirmado(ana));
    // Flushes the queued writes, so that the refresh reads the user in the new state.
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    // Set by hand, so that the cleared seller below can only come from the refresh.
    seller().set(ana);

    authController().sesion.refresh();
    EXPECT_FALSE(run(authController().sesion.result()));
    EXPECT_EQ(seller().value(), std::nullopt);
    // Ended, so it cannot stay ahead of the next sign-in's session.
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return authModels(h).count(); }), 0);
    EXPECT_TRUE(onStorageNow([](DbHandle& h) { return userLogModels(h).findAll(); })[0].fechaLogOut);
}

TEST_F(AuthControllerTest, AKeptSessionWhoseUserIsGoneClearsTheSellerAndNoneLeavesItAlone) {
    const UsuarioModel ana = registrar(1, "Ana");
    AuthModel s;
    s.user.set(ana);
    run(Database().loginUser(s));
    run(Database().borrarUser(1));
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    seller().set(ana);
    authController().sesion.refresh();
    const auto current = run(authController().sesion.result());
    ASSERT_TRUE(current);
    // The session is still returned although its user was deleted; only the user inside it is
    // empty, so callers must check both.
    EXPECT_FALSE(current->user.value);
    EXPECT_EQ(seller().value(), std::nullopt);

    // With no session kept there is nobody to hand over: the seller stays as it is.
    run(Database().logoutUser(*current));
    seller().set(ana);
    authController().sesion.refresh();
    EXPECT_FALSE(run(authController().sesion.result()));
    EXPECT_EQ(seller().value(), ana);
}

TEST(PerfilEfectivoTest, NobodyOrAnUnknownProfileCountsAsUserExceptAtFirstSetUp) {
    // Only the profile and the state vary; the other fields play no part in the cases.
    const auto with = [](QString perfil, QString estado = "ACT") {
        return std::optional<UsuarioModel>(UsuarioModel{1, "A", "8-1", std::nullopt, std::nullopt, perfil,
                                                        estado, QDateTime(), std::nullopt});
    };
    // Nobody counts as super admin only when existenUsuarios is known to be false; an empty count
    // gives plain user. An existing user never gains from that rule: "Gerente" with false is still
    // a user. Profiles match by exact case, so "super admin" falls to user, whereas the state is
    // compared without case or outer blanks.
    struct Case {
        std::optional<UsuarioModel> usuario;
        std::optional<bool> existenUsuarios;
        TipoPerfil expected;
    };
    const Case cases[] = {
        {std::nullopt, false, TipoPerfil::superAdmin},  // first set-up
        {std::nullopt, true, TipoPerfil::user},
        {std::nullopt, std::nullopt, TipoPerfil::user},  // count still pending
        {with("Admin"), true, TipoPerfil::admin},
        {with("Super Admin"), true, TipoPerfil::superAdmin},
        {with("User"), true, TipoPerfil::user},
        {with(""), true, TipoPerfil::user},
        {with("super admin"), true, TipoPerfil::user},
        {with("Gerente"), false, TipoPerfil::user},
        {with("Super Admin", "DES"), true, TipoPerfil::user},
        {with("Super Admin", " des"), true, TipoPerfil::user},
    };
    for (const auto& c : cases)
        EXPECT_EQ(perfilEfectivo(c.usuario, c.existenUsuarios), c.expected)
            << (c.usuario ? c.usuario->perfil.toStdString() : "<nobody>");
}

TEST(PuedeAdministrarUsuarioTest, OnlyASuperAdminTouchesASuperAdminAndAUserTouchesNobody) {
    // Taken from texto, so that the rows use the very spelling the profile check knows.
    const QString sa = texto(TipoPerfil::superAdmin);
    const struct {
        TipoPerfil actor;
        QString perfilDelUsuario;
        bool permitido;
    } cases[] = {
        {TipoPerfil::superAdmin, sa, true}, {TipoPerfil::superAdmin, "Admin", true},
        {TipoPerfil::admin, sa, false},     {TipoPerfil::admin, "Admin", true},
        {TipoPerfil::admin, "User", true},  {TipoPerfil::user, "User", false},
        {TipoPerfil::user, sa, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(puedeAdministrarUsuario(c.actor, c.perfilDelUsuario), c.permitido)
            << texto(c.actor).toStdString() << " / " << c.perfilDelUsuario.toStdString();
}

}  // namespace auth_controller_test
