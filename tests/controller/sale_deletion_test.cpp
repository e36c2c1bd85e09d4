/*
 * Checks that eliminarVentaConClave deletes a sale only when a password is configured, the entry
 * matches it exactly and the signed-in user is still active. Each case writes its own settings
 * file, stores a new sale and, unless nobody is to be signed in, registers and signs in a new
 * administrator whose record may then be changed or removed. The outcome is compared with the
 * expected one, and the sale is looked up again to see whether it is really gone.
 */
#include "controller/sale_deletion.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "controller/auth_controller.h"
#include "controller/controller_fixture.h"
#include "helper/password_hash.h"
#include "model/venta_model.h"
#include "service/database/database.h"
#include "service/fiscal/estado_documento.h"
#include "utils/installation_settings.h"

namespace sale_deletion_test {

using kestrova::test::run;

using Resultado = BorradoDeVenta::Resultado;

class SaleDeletionTest : public ControllerFixture {
  protected:
    void TearDown() override {
        // The session outlives the fixture, so it is emptied before the database goes.
        authController().setSesion(std::nullopt);
        ControllerFixture::TearDown();
    }
    // The installation settings of this process hold `lines` in their [sales] section.
    static void ajustesDeVentas(const QByteArray& lines) {
        // Static, so the directory and its files stay until the process ends, while the settings
        // may still point at one of them.
        static QTemporaryDir dir;
        static int written = 0;
        // NewOnly below fails on a file that exists, so every call needs a name of its own.
        const QString path = dir.path() + QStringLiteral("/deletion-%1.ini").arg(++written);
        QFile file(path);
        ASSERT_TRUE(
            file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner));
        file.write("[general]\nprofile=sandbox\n[sales]\n" + lines);
        // Closed before the reload, so that the buffered text is on disk when the settings are
        // read.
        file.close();
        InstallationSettings::reloadForTesting(path);
    }
    static int64_t ventaGuardada() {
        VentaModel v;
        v.fechaCreacion = QDateTime::currentDateTime();
        v.precioTotal = 4.40;
        v.estado = almacenado(EstadoDocumento::autorizada);
        return *run(Database().agregarVenta(v)).id;
    }
    // A new active administrator, signed in.
    static UsuarioModel adminEnSesion(int64_t id) {
        const UsuarioModel admin = usuario(id, QStringLiteral("Admin%1").arg(id), "Admin");
        EXPECT_TRUE(run(Database().registrarUsuarioConClaveInicial(admin, hashPassword("clave"))));
        EXPECT_TRUE(run(authController().iniciarSesion(*admin.correo, hashPassword("clave"))));
        return admin;
    }
};

TEST_F(SaleDeletionTest, DeletesOnlyWithTheConfiguredPasswordAndAnActiveSignedInUser) {
    struct Caso {
        const char* nombre;
        QByteArray ajustes;
        // What happens to the signed-in user after he signed in; none: nobody signs in.
        std::function<void(UsuarioModel)> despues;
        QString entrada;
        Resultado esperado;
    };
    const QByteArray clave = "deletePassword=123456\n";
    // An administrator signs in and nothing happens to him. This differs from nullptr in the
    // table, which means that nobody signs in at all.
    const auto nada = [](UsuarioModel) {};
    // An empty configured password counts as none: otherwise an empty entry would equal it and
    // delete the sale. The entries "12345" and "1234567" make sure that the whole text is
    // compared, not just a common beginning.
    const std::vector<Caso> casos{
        {"none configured", "", nada, "123456", Resultado::sinClave},
        {"unreadable setting", "deletePassword=12,34\n", nada, "12,34", Resultado::ajustesIlegibles},
        {"nobody signed in", clave, nullptr, "123456", Resultado::sinUsuario},
        {"deactivated since signing in", clave,
         [](UsuarioModel u) {
             // Changed in the database alone, after the sign-in, so the deletion has to look at
             // the stored user rather than at the session.
             u.estado = "DES";
             run(Database().actualizarUserConfirmado(u));
         },
         "123456", Resultado::sinUsuario},
        {"deleted since signing in", clave, [](UsuarioModel u) { run(Database().borrarUser(u.id)); },
         "123456", Resultado::sinUsuario},
        {"wrong entry", clave, nada, "123457", Resultado::claveIncorrecta},
        {"a prefix of it", clave, nada, "12345", Resultado::claveIncorrecta},
        {"the password with more after it", clave, nada, "1234567", Resultado::claveIncorrecta},
        {"nothing typed", clave, nada, "", Resultado::claveIncorrecta},
        {"only blanks typed", clave, nada, "   ", Resultado::claveIncorrecta},
        {"set to nothing, nothing typed", "deletePassword=\n", nada, "", Resultado::sinClave},
        {"right, active user", clave, nada, "123456", Resultado::borrada},
    };
    // Users of earlier cases stay in the database, so each administrator gets the next id.
    int64_t usuarios = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Signs out the administrator of the case before, who would otherwise still count in the
        // case where nobody signs in.
        authController().setSesion(std::nullopt);
        ajustesDeVentas(c.ajustes);
        const int64_t id = ventaGuardada();
        if (c.despues) c.despues(adminEnSesion(++usuarios));

        const BorradoDeVenta borrado = run(eliminarVentaConClave(id, c.entrada));
        EXPECT_EQ(borrado.resultado, c.esperado);
        // The sale must survive every outcome but borrada.
        EXPECT_EQ(run(Database().obtenerVentaPorId(id)).has_value(), c.esperado != Resultado::borrada);
        // The unquoted comma in 12,34 makes the setting unreadable, and the detail has to mention
        // the quotes ("comillas").
        if (c.esperado == Resultado::ajustesIlegibles) {
            EXPECT_TRUE(borrado.detalle.contains("comillas")) << borrado.detalle.toStdString();
        }
    }
}

}  // namespace sale_deletion_test
