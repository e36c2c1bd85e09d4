#include "controller/store_save.h"

#include "controller/auth_controller.h"
#include "controller/controller_fixture.h"
#include "controller/store_enrolment_stand_in.h"
#include "controller/tienda_controller.h"
#include "helper/password_hash.h"
#include "service/database/database.h"

namespace store_save_test {

using kestrova::test::run;
using kestrova::test::settle;
using kestrova::test::spinUntil;
using namespace store_enrolment_stand_in;

class StoreSaveTest : public ControllerFixture {
  protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        resetEnrolmentStandIn();
        // Reads the store again from the new database, so the shared controller does not go on
        // showing the one of an earlier case.
        run(tiendaController().refresh());
    }
    // The session is closed and pending work is left to finish while the database still exists.
    void TearDown() override {
        authController().setSesion(std::nullopt);
        settle();
        ControllerFixture::TearDown();
    }

    static StoreEntries entradas(QString secuencia, QString password = {}) {
        return miTiendaTecleada(std::move(secuencia), std::move(password));
    }
    // The stored store, shown everywhere as it is.
    static TiendaModel guardada(QString secuencial = "0001-001-5") {
        return guardarMiTienda(miTienda(std::move(secuencial)));
    }
    // A signed-in user of `perfil`: only a "Super Admin" may change the fiscal data.
    static void enSesion(const QString& perfil) {
        const UsuarioModel u = usuario(41, "Persona", perfil);
        ASSERT_TRUE(run(Database().registrarUsuarioConClaveInicial(u, hashPassword("clave"))));
        ASSERT_TRUE(run(authController().iniciarSesion(*u.correo, hashPassword("clave"))));
    }
    static std::optional<TiendaModel> almacenada() { return run(Database().obtenerTienda()); }
    // The controller's value is doubly optional: the outer level is empty while nothing has been
    // read, the inner one when no store exists. Both come out as no store.
    static std::optional<TiendaModel> mostrada() {
        return tiendaController().tienda.value() ? *tiendaController().tienda.value() : std::nullopt;
    }
};

TEST_F(StoreSaveTest, SavingGivesOneOutcomeAndWritesOnlyWhenItMay) {
    using R = GuardadoDeTienda::Resultado;
    struct Caso {
        const char* nombre;
        bool conTienda;
        const char* perfil;  // none: nobody signed in and no user exists (first set-up)
        QString secuencia;
        R esperado;
        QString detalle;
        QString secuencialGuardado;  // empty: nothing stored
    } casos[] = {
        {"a first store", false, nullptr, "1", R::creada, {}, "0001-001-1"},
        {"a sequence that is no number", false, nullptr, "1a", R::invalida, {}, {}},
        {"a first store by an administrator", false, "Admin", "1", R::sinPermiso, {}, {}},
        {"an update", true, nullptr, "9", R::actualizada, {}, "0001-001-9"},
        {"an update below the used numbers", true, nullptr, "3", R::secuenciaRechazada,
         "La secuencia no puede ser menor que 5: los números anteriores ya se usaron.", "0001-001-5"},
        // The profile may not change the sequence: it stays as stored, whatever was typed.
        {"an update by an administrator", true, "Admin", "3", R::actualizada, {}, "0001-001-5"},
    };
    // A save may be refused for an invalid entry, for the profile or for a sequence below the
    // stored one. With 5 stored, 9 is written and 3 is rejected, but an administrator's 3 is
    // ignored and the rest of the update goes through.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        if (c.conTienda) guardada();
        if (c.perfil) enSesion(c.perfil);
        // The password is typed with blanks around it; both the stored record and the enrolment
        // must get it trimmed.
        const GuardadoDeTienda r =
            run(guardarTienda(entradas(c.secuencia, " admin-web "), "0001-001-5", &recordingEnrolment));
        EXPECT_EQ(r.resultado, c.esperado);
        EXPECT_EQ(r.detalle, c.detalle);
        settle();
        if (c.secuencialGuardado.isEmpty()) {
            EXPECT_FALSE(almacenada());
        } else {
            ASSERT_TRUE(almacenada());
            EXPECT_TRUE(almacenada()->secuencial.startsWith(c.secuencialGuardado))
                << almacenada()->secuencial.toStdString();
            EXPECT_EQ(almacenada()->passwordAdmin, "admin-web");
            // What the page does not edit stays as stored.
            if (c.conTienda) {
                EXPECT_EQ(almacenada()->coordenadas, "8.98,-79.51");
            }
            // The store shown everywhere is the one stored.
            ASSERT_TRUE(spinUntil([] { return !tiendaController().tienda.isLoading(); }));
            ASSERT_TRUE(mostrada());
            EXPECT_EQ(mostrada()->id, almacenada()->id);
        }
        // Only a first store starts the enrolment, with the typed password trimmed.
        if (c.esperado == R::creada) {
            // Saving does not wait for the enrolment it starts, so the call may come after the
            // save has returned.
            ASSERT_TRUE(spinUntil([] { return !enrolmentCalls().empty(); }));
            EXPECT_EQ(enrolmentCalls().front(), (EnrolmentCall{"155-1-2024", "0001", "001", "admin-web"}));
            settle();  // the enrolment's own write and read finish before the database goes
        } else {
            EXPECT_TRUE(enrolmentCalls().empty());
        }
        // Each case needs its own database, session and call record, so the fixture is taken down
        // and set up by hand. The last pass ends with a set-up, which the framework's own
        // tear-down then closes.
        TearDown();
        SetUp();
    }
}

TEST_F(StoreSaveTest, ASaveThatCannotBeWrittenFails) {
    guardada();
    // A database without the store collection: the read fails, nothing is written.
    Database::setSchemasForTesting({&UsuarioModel::schema()});
    // The open database is dropped and its files removed, so that the next access creates one with
    // the reduced schemas.
    Database::resetForTesting();
    removeDatabaseFiles();
    const GuardadoDeTienda r = run(guardarTienda(entradas("9"), "0001-001-5", &recordingEnrolment));
    EXPECT_EQ(r.resultado, GuardadoDeTienda::Resultado::fallida);
    EXPECT_FALSE(r.detalle.isEmpty());
}

// The typed password comes first, trimmed; an empty field falls back to the stored one, and with
// neither the enrolment is not called at all. A missing store is noticed only after the call,
// which is why that case expects one. A refusal passes the back-end's text on unchanged.
TEST_F(StoreSaveTest, SynchronisingEnrolsWithTheTypedOrTheStoredPassword) {
    using R = SincronizacionDeTienda::Resultado;
    struct Caso {
        const char* nombre;
        bool conTienda;
        const char* perfil;
        QString tecleada;
        QString respuesta;
        R esperado;
        QString detalle;
        std::optional<EnrolmentCall> llamada;
    } casos[] = {
        {"no password anywhere", false, nullptr, "", "exito", R::sinClave, {}, std::nullopt},
        {"no store to update",
         false,
         nullptr,
         "clave-web",
         "exito",
         R::sinTienda,
         {},
         EnrolmentCall{"155-1-2024", "0001", "001", "clave-web"}},
        {"the stored password",
         true,
         nullptr,
         "",
         "exito",
         R::sincronizada,
         {},
         EnrolmentCall{"155-1-2024", "0001", "001", "admin-web"}},
        {"refused", true, nullptr, " otra ", "La contraseña de administrador no es correcta.", R::rechazada,
         "La contraseña de administrador no es correcta.",
         EnrolmentCall{"155-1-2024", "0001", "001", "otra"}},
        // The profile may not change the fiscal data: the store is enrolled as stored.
        {"an administrator",
         true,
         "Admin",
         "",
         "exito",
         R::sincronizada,
         {},
         EnrolmentCall{"155-1-2024", "0009", "003", "admin-web"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // For the administrator the stored numbers differ from the typed 0001 and 001. The
        // expected call with 0009 and 003 can therefore only come from the stored record.
        if (c.conTienda) guardada(c.perfil ? "0009-003-5" : "0001-001-5");
        if (c.perfil) enSesion(c.perfil);
        // Set after the set-up, which puts the answer back to "exito".
        enrolmentAnswer() = c.respuesta;
        const SincronizacionDeTienda r =
            run(sincronizarTienda(entradas("5", c.tecleada), &recordingEnrolment));
        EXPECT_EQ(r.resultado, c.esperado);
        EXPECT_EQ(r.detalle, c.detalle);
        if (c.llamada) {
            // Exactly one call, so a repeated enrolment would fail the case too.
            ASSERT_EQ(enrolmentCalls().size(), 1u);
            EXPECT_EQ(enrolmentCalls()[0], *c.llamada);
        } else {
            EXPECT_TRUE(enrolmentCalls().empty());
        }
        if (c.esperado == R::sincronizada) {
            // The record the enrolment left, already the one shown everywhere.
            ASSERT_TRUE(r.tienda);
            EXPECT_EQ(r.tienda->razonSocial, "EMPRESA DE PRUEBA, S.A.");
            // No waiting here: the shown store must be up to date by the time the synchronisation
            // returns.
            ASSERT_TRUE(mostrada());
            EXPECT_EQ(mostrada()->razonSocial, "EMPRESA DE PRUEBA, S.A.");
        } else {
            EXPECT_FALSE(r.tienda);
        }
        TearDown();
        SetUp();
    }
}

}  // namespace store_save_test
