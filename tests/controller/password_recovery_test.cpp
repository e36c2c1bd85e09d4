/*
 * Runs password recovery against a simulated back-end: a code is requested for the store's tax
 * number, the mailed code is confirmed, and the Super Admin's password is replaced. The steps
 * depend on that order, because an update needs a confirmation that has not been used yet. Results
 * are checked by the returned outcome, by the requests the simulator recorded and by logging in
 * with the old and the new password. A confirmation outlives the test that made it, so a test that
 * must start without one has to clear it first.
 */
#include "controller/password_recovery.h"

#include "controller/controller_fixture.h"
#include "helper/password_hash.h"
#include "support/recovery_backend.h"

namespace password_recovery_test {

using kestrova::sim::Behaviour;
using kestrova::test::run;
namespace endpoint = kestrova::sim::endpoint;

// The recovery against the simulated back-end over loopback, through the application's recovery
// service and its service-account login.
class PasswordRecoveryTest : public ControllerFixture, protected kestrova::test::RecoveryBackend {
  protected:
    // The simulator starts after the controller fixture and stops before it, so the fixture is in
    // place for as long as the simulator runs.
    void SetUp() override {
        ControllerFixture::SetUp();
        RecoveryBackend::start();
    }
    void TearDown() override {
        RecoveryBackend::stop();
        ControllerFixture::TearDown();
    }
    // A stored user whose password is "clave-" followed by his name.
    static void registrar(int64_t id, const QString& nombre, const QString& perfil) {
        // The first password follows from the name, so Root starts with clave-Root and a test can
        // check later whether it still holds.
        EXPECT_TRUE(run(Database().registrarUsuarioConClaveInicial(usuario(id, nombre, perfil),
                                                                   hashPassword("clave-" + nombre))));
    }
    // Hashes the clear password the same way registrar does, so a successful login proves which
    // password is in force.
    static bool entra(const QString& correo, const QString& clave) {
        return run(Database().loginUserConClave(correo, hashPassword(clave))).has_value();
    }
    // The recovery's steps before the update: a code mailed for the store and confirmed.
    void confirmarCodigo() {
        // A failed ASSERT leaves only this helper; the test that called it goes on to its next
        // statement.
        tienda(kRuc);
        ASSERT_EQ(run(solicitarCodigoDeRecuperacion()).resultado,
                  SolicitudDeRecuperacion::Resultado::enviada);
        // The simulator gives the code it issued for this tax number, which takes the place of
        // reading the mail.
        const std::optional<QString> mailed = sim.recoveryCode(kRuc);
        ASSERT_TRUE(mailed);
        ASSERT_EQ(run(confirmarCodigoDeRecuperacion(*mailed)).resultado,
                  ConfirmacionDeRecuperacion::Resultado::confirmada);
    }
};

TEST_F(PasswordRecoveryTest, ACodeIsAskedForTheStoresTaxNumberOnly) {
    using R = SolicitudDeRecuperacion::Resultado;
    const struct {
        const char* nombre;
        std::optional<QString> ruc;  // none: no store
        bool rechazada;
        R esperado;
        // Request targets the simulator must have seen, in order; an empty list means the outcome
        // was settled without asking the back-end.
        QStringList enviados;
    } casos[] = {
        {"no store", std::nullopt, false, R::sinTienda, {}},
        {"a blank tax number", QString("  "), false, R::sinTienda, {}},
        {"refused", kRuc, true, R::fallida, {"/auth/get-reset/" + kRuc}},
        {"sent, trimmed", " " + kRuc + " ", false, R::enviada, {"/auth/get-reset/" + kRuc}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new database; the simulator and the settings stay.
        ControllerFixture::TearDown();
        ControllerFixture::SetUp();
        // The simulator's log survives from case to case. Without clearing it, the last case would
        // also count the request of the refused one.
        sim.clearRequests();
        if (c.ruc) tienda(*c.ruc);
        // The refusal is scripted for a single request, so the case after it gets a normal answer
        // again.
        if (c.rechazada) sim.script(endpoint::kGetReset, Behaviour::refuse(nullptr), 1);
        EXPECT_EQ(run(solicitarCodigoDeRecuperacion()).resultado, c.esperado);
        QStringList enviados;
        for (const auto& r : sim.requestsTo(endpoint::kGetReset)) enviados << QString::fromUtf8(r.target);
        EXPECT_EQ(enviados, c.enviados);
    }
}

TEST_F(PasswordRecoveryTest, OnlyTheMailedCodeIsConfirmed) {
    using R = ConfirmacionDeRecuperacion::Resultado;
    tienda(kRuc);
    ASSERT_EQ(run(solicitarCodigoDeRecuperacion()).resultado, SolicitudDeRecuperacion::Resultado::enviada);
    const std::optional<QString> mailed = sim.recoveryCode(kRuc);
    ASSERT_TRUE(mailed);
    // Blanks alone count as no code, which is a different outcome from a wrong code.
    EXPECT_EQ(run(confirmarCodigoDeRecuperacion("   ")).resultado, R::sinCodigo);
    // The wrong code ends with the right one, so a comparison that accepted a partial match would
    // be noticed here.
    EXPECT_EQ(run(confirmarCodigoDeRecuperacion("000000" + *mailed)).resultado, R::invalida);
    // Blanks around the code are trimmed, and the wrong attempt just before has not used up the
    // mailed code.
    EXPECT_EQ(run(confirmarCodigoDeRecuperacion(" " + *mailed + " ")).resultado, R::confirmada);
}

TEST_F(PasswordRecoveryTest, WithoutAStoreNoCodeIsConfirmed) {
    EXPECT_EQ(run(confirmarCodigoDeRecuperacion("123456")).resultado,
              ConfirmacionDeRecuperacion::Resultado::sinTienda);
    // The missing store is noticed before anything is sent, so the simulator's log stays empty.
    EXPECT_TRUE(sim.requests().isEmpty());
}

TEST_F(PasswordRecoveryTest, TheSuperAdminsRecoveredPasswordIsTypedTwice) {
    using R = ClaveDeSuperAdmin::Resultado;
    const struct {
        const char* nombre;
        bool conSuperAdmin;
        // The two entries are compared exactly as typed: "nueva" and "nueva " do not match, while
        // "nueva " typed twice is accepted and logs in with its blank.
        QString nueva, repetida;
        R esperado;
        QString detalle = {};
        bool rechazadaPorLaBase = false;  // a trigger refuses the password's write
    } casos[] = {
        {"no Super Admin", false, "nueva", "nueva", R::sinSuperAdmin},
        {"empty", true, "", "nueva", R::faltaClave},
        {"repetition empty", true, "nueva", "", R::faltaClave},
        {"differing by a blank", true, "nueva", "nueva ", R::noCoinciden},
        {"the identification", true, "8-1", "8-1", R::fallida,
         "La contraseña no puede ser la identificación del usuario"},
        {"refused by the database", true, "nueva", "nueva", R::fallida,
         "La base de datos rechazó el cambio: rechazo de prueba", true},
        {"right", true, "nueva ", "nueva ", R::actualizada},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new database; the simulator and the settings stay.
        ControllerFixture::TearDown();
        ControllerFixture::SetUp();
        // Without a Super Admin, Root still exists as a plain Admin, so the login checks below
        // also hold in that case and show that his password was left alone.
        registrar(1, "Root", c.conSuperAdmin ? "Super Admin" : "Admin");
        registrar(2, "Ana", "Admin");
        // Each case confirms a fresh code, so its outcome is decided by the password and not by a
        // missing confirmation.
        confirmarCodigo();
        // The trigger is created after the users are registered and the code is confirmed, so it
        // can only stop the update under test. Its text has to come back inside detalle.
        if (c.rechazadaPorLaBase)
            rawExec(
                QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON \"ClaveUsuarioModel\" "
                               "BEGIN SELECT RAISE(ABORT, 'rechazo de prueba'); END;"));
        const ClaveDeSuperAdmin r = run(actualizarClaveSuperAdmin(c.nueva, c.repetida));
        EXPECT_EQ(r.resultado, c.esperado);
        EXPECT_EQ(r.detalle, c.detalle);
        // The new and the old password are tried as a pair: exactly one of them opens the login,
        // depending on whether the update was made.
        EXPECT_EQ(entra("root@x.pa", c.nueva), c.esperado == R::actualizada);
        EXPECT_EQ(entra("root@x.pa", "clave-Root"), c.esperado != R::actualizada);
        EXPECT_TRUE(entra("ana@x.pa", "clave-Ana")) << "nobody else's password changes";
    }
}

// The update is the recovery's last step: without a confirmed code, or with one already used, the
// password stays.
TEST_F(PasswordRecoveryTest, OneConfirmedCodeAllowsOneUpdate) {
    using R = ClaveDeSuperAdmin::Resultado;
    registrar(1, "Root", "Super Admin");
    // A new attempt takes back what an earlier test confirmed.
    run(confirmarCodigoDeRecuperacion(""));
    EXPECT_EQ(run(actualizarClaveSuperAdmin("nueva", "nueva")).resultado, R::sinConfirmar);
    EXPECT_TRUE(entra("root@x.pa", "clave-Root"));
    confirmarCodigo();
    EXPECT_EQ(run(actualizarClaveSuperAdmin("nueva", "nueva")).resultado, R::actualizada);
    EXPECT_EQ(run(actualizarClaveSuperAdmin("otra", "otra")).resultado, R::sinConfirmar);
    confirmarCodigo();
    EXPECT_EQ(run(confirmarCodigoDeRecuperacion("no-es")).resultado,
              ConfirmacionDeRecuperacion::Resultado::invalida);
    EXPECT_EQ(run(actualizarClaveSuperAdmin("otra", "otra")).resultado, R::sinConfirmar)
        << "a refused code takes back an earlier confirmation";
    // Of the four updates only the second went through, so neither try with "otra" has left a
    // trace.
    EXPECT_TRUE(entra("root@x.pa", "nueva"));
}

}  // namespace password_recovery_test
