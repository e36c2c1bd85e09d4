#pragma once

// The administration pages on a fresh database: navigation recorded instead of performed, the
// controllers brought back to their state at start, and sign-in as a stored user.

#include <QComboBox>
#include <QStringList>

#include "controller/auth_controller.h"
#include "controller/controller_fixture.h"
#include "controller/tienda_controller.h"
#include "controller/usuario_controller.h"
#include "helper/password_hash.h"
#include "pages/admin_page_probe.h"
#include "pages/components/toast.h"
#include "pages/users/page_seams.h"

class AdminPageFixture : public ControllerFixture {
  protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        admin_pages::setNavegacionForTesting([this](const QString& path) { opened << path; },
                                             [this] { ++closed; });
        authController().setSesion(std::nullopt);
        usuarioController().busqueda.set(std::nullopt);
        usuarioController().usuarioSeleccionado.set(std::nullopt);
        usuarioController().existenUsuarios.refresh();
        tiendaController().tienda.refresh();
        settle();
    }
    void TearDown() override {
        admin_pages::setNavegacionForTesting({}, {});
        ControllerFixture::TearDown();
    }

    // Lets the controllers' runs end before the next step.
    static void settle() {
        kestrova::test::spinUntil([] {
            return !authController().sesion.isLoading() && !usuarioController().existenUsuarios.isLoading() &&
                   !tiendaController().tienda.isLoading() && !usuarioController().usuarios.isLoading();
        });
    }

    // A stored user whose password is "clave-" followed by his name.
    static UsuarioModel registrar(int64_t id, const QString& nombre, const QString& perfil) {
        UsuarioModel u = usuario(id, nombre, perfil);
        EXPECT_TRUE(kestrova::test::run(
            Database().registrarUsuarioConClaveInicial(u, hashPassword("clave-" + nombre))));
        usuarioController().existenUsuarios.refresh();
        settle();
        return u;
    }
    static void signIn(const UsuarioModel& u) {
        ASSERT_TRUE(kestrova::test::run(
            authController().iniciarSesion(*u.correo, hashPassword("clave-" + u.nombre))));
        settle();
    }
    static bool signsIn(const QString& correo, const QString& password) {
        return kestrova::test::run(Database().loginUserConClave(correo, hashPassword(password))).has_value();
    }

    QStringList opened;
    int closed = 0;
};

namespace probe {

// The options of a select, in order.
inline QStringList options(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// Chooses an option with the keyboard, as a user would on a closed select.
inline void choose(QComboBox* c, const QString& text) {
    ASSERT_NE(c, nullptr);
    c->setFocus();
    QTest::keyClick(c, Qt::Key_Home);
    for (int i = 0; i < c->count() && c->currentText() != text; ++i) QTest::keyClick(c, Qt::Key_Down);
    ASSERT_EQ(c->currentText(), text);
}

// Whether a toast with this title (and, when given, description) is on the page's window.
inline bool toast(QWidget* page, const QString& title, const QString& description = {}) {
    const Toast* t = Toast::find(page, title);
    return t && (description.isEmpty() || t->description() == description);
}

}  // namespace probe
