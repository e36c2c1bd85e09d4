/*
 * Exercises the user list, the user form and the password reset dialog by clicking and typing into
 * real widgets over a test database. The list hands the row to edit to the form through the
 * controller's usuarioSeleccionado, and the tests set that value themselves when they open an edit
 * form directly. Pages load and save asynchronously, so steps spin until a row count, a toast or
 * the closed counter shows the outcome, and then the stored records or a sign-in attempt confirm
 * it. The last test uses a real router in place of the recorded navigation.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <functional>

#include "pages/admin_page_fixture.h"
#include "pages/components/dialog.h"
#include "pages/users/user_form.h"
#include "pages/users/users_page.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"

namespace users_pages_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

class UsersPagesTest : public AdminPageFixture {
  protected:
    // Clears the field first, so the text replaces what the form loaded. The assertion returns
    // from this helper only: a missing field is reported, but the calling test carries on.
    static void type(QWidget* page, const QString& name, const QString& text) {
        auto* e = probe::named<QLineEdit>(page, name);
        ASSERT_NE(e, nullptr);
        e->clear();
        probe::typeText(e, text);
    }
    // The form, once it shows its fields (or its refusal).
    static void waitForForm(UserForm& form) {
        // Waiting for either outcome lets the same helper serve profiles that are refused; the
        // caller still has to check which of the two it got.
        ASSERT_TRUE(spinUntil([&] {
            return form.findChild<QLineEdit*>("identificacion") ||
                   probe::showsText(&form, "No tienes permiso para ver esta página.");
        }));
    }
    static void fillNewUser(UserForm& form, const QString& id, const QString& nombre, const QString& correo,
                            const QString& clave) {
        type(&form, "identificacion", id);
        type(&form, "nombre", nombre);
        type(&form, "correo", correo);
        type(&form, "clave", clave);
        type(&form, "confirmarClave", clave);
    }
    // Visible does not mean filled, so callers wait on rowCount as well. If the table is missing,
    // the failure is recorded and null is still returned.
    static QTableWidget* listTable(QWidget* page) {
        auto* t = page->findChild<QTableWidget*>("tabla");
        EXPECT_TRUE(spinUntil([&] { return t && t->isVisibleTo(page); }));
        return t;
    }
    // Works for text columns only, since each cell's item is dereferenced; the Editar and Resetear
    // columns are read through cellWidget instead.
    static QStringList columnOf(QTableWidget* t, int column) {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r) out << t->item(r, column)->text();
        return out;
    }
};

// Who sees the users pages, and which profiles the form offers.
TEST_F(UsersPagesTest, TheProfileDecidesWhatThePagesShowAndOffer) {
    struct Case {
        const char* signedInAs;  // none: nobody signed in
        bool usersExist;
        bool allowed;
        QStringList offered;
    };
    const QStringList all{"User", "Admin", "Super Admin"};
    // With no users at all, a visitor who is not signed in is let in, but only to create a Super
    // Admin. Once a user exists, the same visitor is refused. An Admin may offer User and Admin
    // but not the profile above its own.
    const std::vector<Case> cases{
        {nullptr, false, true, {"Super Admin"}},  {nullptr, true, false, {}},       {"User", true, false, {}},
        {"Admin", true, true, {"User", "Admin"}}, {"Super Admin", true, true, all},
    };
    // Incremented before each registration, so no two users in the loop share an id.
    int64_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signedInAs ? c.signedInAs : "nobody");
        // The framework has already called SetUp once and will call TearDown once at the end, so
        // tearing down first keeps the calls paired and gives each case a fresh fixture.
        TearDown();
        SetUp();
        if (c.usersExist) {
            // Makes the shop non-empty even in the case where nobody signs in, which is what
            // separates the first two cases.
            registrar(++id, "Alguien", "Admin");
            if (c.signedInAs) signIn(registrar(++id, "Actor", c.signedInAs));
        }
        Users users;
        users.show();
        // The search box marks an allowed page and the message a refused one, so the wait ends in
        // both kinds of case.
        ASSERT_TRUE(spinUntil([&] {
            return users.findChild<QLineEdit*>("buscar") ||
                   probe::showsText(&users, "No tienes permiso para ver esta página.");
        }));
        EXPECT_EQ(users.findChild<QLineEdit*>("buscar") != nullptr, c.allowed);
        EXPECT_EQ(users.findChild<QTableWidget*>("tabla") != nullptr, c.allowed);

        UserForm form;
        form.show();
        waitForForm(form);
        auto* perfil = form.findChild<QComboBox*>("perfil");
        EXPECT_EQ(perfil != nullptr, c.allowed);
        if (perfil) {
            EXPECT_EQ(probe::options(perfil), c.offered);
        }
    }
}

// A form whose first read fails says why and offers a retry and the way back, not a blank page.
TEST_F(UsersPagesTest, AFirstReadThatFailsShowsItsReasonWithARetry) {
    EXPECT_FALSE(run(Database().hayUsuarios()));  // opened before the table goes away
    // Renaming makes reads of the users fail without losing the table, so the rename further down
    // can undo it and let the retry succeed.
    rawExec(R"(ALTER TABLE "UsuarioModel" RENAME TO "UsuarioApartado")");
    UserForm form;
    form.show();
    auto* reintentar = form.findChild<QPushButton*>("reintentar");
    ASSERT_NE(reintentar, nullptr);
    ASSERT_TRUE(spinUntil([&] { return reintentar->isVisibleTo(&form); }));
    EXPECT_TRUE(form.findChild<QLabel*>("errorLectura")->text().startsWith("No se pudo leer los usuarios: "));
    EXPECT_EQ(form.findChild<QLineEdit*>("identificacion"), nullptr);
    // The way back must work while the read has failed. The form object lives on the stack, so it
    // is still there for the retry after asking to close.
    probe::click(probe::button(&form, "Cerrar"));
    EXPECT_EQ(closed, 1);

    rawExec(R"(ALTER TABLE "UsuarioApartado" RENAME TO "UsuarioModel")");
    probe::click(reintentar);
    waitForForm(form);
    ASSERT_NE(form.findChild<QLineEdit*>("identificacion"), nullptr);
    EXPECT_TRUE(form.findChild<QLineEdit*>("identificacion")->isVisibleTo(&form));
}

// A new shop's first user is its active "Super Admin": any other profile or state would lock the
// owner out, so the form offers nothing else and says so.
TEST_F(UsersPagesTest, TheFirstUserCanOnlyBeAnActiveSuperAdminAndTheFormSaysSo) {
    UserForm form;
    form.show();
    waitForForm(form);
    auto* perfil = probe::named<QComboBox>(&form, "perfil");
    auto* estado = probe::named<QComboBox>(&form, "estado");
    auto* nota = form.findChild<QLabel*>("notaPerfil");
    ASSERT_NE(nota, nullptr);
    // The options are compared as a whole list, so an extra profile or state would fail here even
    // if the right one were preselected.
    EXPECT_EQ(probe::options(perfil), QStringList{"Super Admin"});
    EXPECT_EQ(perfil->currentText(), "Super Admin");
    EXPECT_EQ(probe::options(estado), QStringList{"Activo"});
    EXPECT_EQ(estado->currentText(), "Activo");
    EXPECT_TRUE(nota->isVisibleTo(&form));
    EXPECT_TRUE(nota->text().contains("Super Admin de la tienda y queda activo"))
        << nota->text().toStdString();
    fillNewUser(form, "8-123-456", "Ana", "ana@x.pa", "primera clave");
    probe::click(probe::button(&form, "Guardar"));
    SPIN_UNTIL(closed == 1);
    // With no search value the query is unfiltered, so the size check also shows that exactly one
    // user was stored. The state is stored as "ACT", while the form displays "Activo".
    const auto users = run(Database().obtenerUsersPorCampo(std::nullopt));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].perfil, "Super Admin");
    EXPECT_EQ(users[0].estado, "ACT");
    EXPECT_TRUE(signsIn("ana@x.pa", "primera clave"));
}

// Goes through two refused passwords before an accepted one, on the same open form, so it also
// shows that a refusal does not stop a later save.
TEST_F(UsersPagesTest, TheFirstUserTakesTheProposedProfileAndSignsInWithTheTypedPassword) {
    UserForm form;
    form.show();
    waitForForm(form);
    // The identification is typed as the password too, which the form must refuse.
    fillNewUser(form, "8-123-456", "Ana", "ana@x.pa", "8-123-456");
    probe::click(probe::button(&form, "Guardar"));
    EXPECT_TRUE(probe::showsText(&form, "La contraseña no puede ser la identificación"));

    type(&form, "clave", "primera clave");
    // The trailing space is the only difference, so the two entries must be compared without
    // trimming.
    type(&form, "confirmarClave", "primera clave ");
    probe::click(probe::button(&form, "Guardar"));
    EXPECT_TRUE(probe::showsText(&form, "Las contraseñas no coinciden"));
    // Neither refused attempt may have written a user.
    EXPECT_FALSE(run(Database().hayUsuarios()));

    type(&form, "confirmarClave", "primera clave");
    probe::click(probe::button(&form, "Guardar"));
    SPIN_UNTIL(closed == 1);
    EXPECT_TRUE(probe::toast(&form, "Usuario registrado", "Se registró correctamente."));
    const auto users = run(Database().obtenerUsersPorCampo(std::nullopt));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].perfil, "Super Admin");
    EXPECT_EQ(users[0].estado, "ACT");
    EXPECT_TRUE(signsIn("ana@x.pa", "primera clave"));
    // The password refused at the first attempt must not have been kept.
    EXPECT_FALSE(signsIn("ana@x.pa", "8-123-456"));
}

TEST_F(UsersPagesTest, RequiredFieldsAndDigitsOnlyPhone) {
    UserForm form;
    form.show();
    waitForForm(form);
    probe::click(probe::button(&form, "Guardar"));
    // One click must bring up all five messages, so validation cannot stop at the first empty
    // field.
    for (const char* message : {"Identificación es requerido", "Nombre es requerido", "Correo is requirido",
                                "Ingrese la contraseña", "Confirme la contraseña"})
        EXPECT_TRUE(probe::showsText(&form, message)) << message;
    // Letters and the dash are dropped as they are typed: "6a1-2b" leaves "612".
    type(&form, "telefono", "6a1-2b");
    EXPECT_EQ(probe::named<QLineEdit>(&form, "telefono")->text(), "612");
    EXPECT_EQ(closed, 0);
}

// The list leaves the Super Admin out and says so: a shop with only its Super Admin does not read as
// one without users.
TEST_F(UsersPagesTest, TheListSaysTheSuperAdminIsKeptApart) {
    const UsuarioModel jefe = registrar(1, "Jefe", "Super Admin");
    signIn(jefe);
    Users users;
    users.show();
    auto* aparte = probe::named<QLabel>(&users, "superAdminAparte");
    ASSERT_TRUE(aparte);
    // Both conditions are awaited together, because the empty-list message alone would read as a
    // shop without users.
    SPIN_UNTIL(probe::showsText(&users, "No hay información") && aparte->isVisibleTo(&users));
    EXPECT_TRUE(aparte->text().startsWith("El Super Admin no aparece en esta lista"))
        << aparte->text().toStdString();

    registrar(2, "Beto", "User");
    // Beto was registered through the fixture and not through the form, so the list is told to
    // read again.
    usuarioController().usuarios.refresh();
    QTableWidget* t = listTable(&users);
    SPIN_UNTIL(t->isVisibleTo(&users) && t->rowCount() == 1);
    EXPECT_TRUE(aparte->isVisibleTo(&users));
    // A search that finds no Super Admin leaves nobody out.
    probe::typeText(probe::named<QLineEdit>(&users, "buscar"), "Beto");
    SPIN_UNTIL(t->rowCount() == 1 && !aparte->isVisibleTo(&users));
}

// Follows one user through creation, search, editing and deletion while the same list page stays
// open. The closed counter is never reset, so each form that finishes raises the awaited value by
// one: 1, 2, then 3.
TEST_F(UsersPagesTest, CreateSearchEditAndDeleteThroughTheList) {
    const UsuarioModel admin = registrar(1, "Admin Uno", "Admin");
    registrar(2, "Jefe", "Super Admin");
    signIn(admin);

    {
        UserForm form;
        form.show();
        waitForForm(form);
        fillNewUser(form, "4-55-66", "Beatriz Núñez", "bea@x.pa", "clave-bea");
        type(&form, "telefono", "61234567");
        probe::choose(probe::named<QComboBox>(&form, "perfil"), "Admin");
        probe::click(probe::button(&form, "Guardar"));
        SPIN_UNTIL(closed == 1);
    }
    Users users;
    users.show();
    QTableWidget* t = listTable(&users);
    // Three users are stored, but only Admin Uno and Beatriz count here, as the Super Admin is
    // left out.
    SPIN_UNTIL(t->rowCount() == 2);
    EXPECT_EQ(probe::headers(t),
              (QStringList{"Identificación", "Usuario", "Nombre", "Perfil", "Estado", "Editar", "Resetear"}));
    // The "Super Admin" is not listed.
    EXPECT_EQ(columnOf(t, 2), (QStringList{"Admin Uno", "Beatriz Núñez"}));
    // Takes the first five columns, leaving out the two that hold buttons.
    EXPECT_EQ(probe::rows(t)[1].mid(0, 5),
              (QStringList{"4-55-66", "bea@x.pa", "Beatriz Núñez", "Admin", "Activo"}));

    auto* buscar = probe::named<QLineEdit>(&users, "buscar");
    // Capitals must match "Núñez", so the search ignores case for accented letters too.
    probe::typeText(buscar, "NÚÑ");
    SPIN_UNTIL(t->rowCount() == 1 && t->item(0, 2)->text() == "Beatriz Núñez");
    buscar->clear();
    probe::typeText(buscar, "55-6");  // part of the identification
    SPIN_UNTIL(t->isVisibleTo(&users) && t->rowCount() == 1);
    probe::typeText(buscar, "zz");
    SPIN_UNTIL(probe::showsText(&users, "No hay información"));
    buscar->clear();
    SPIN_UNTIL(t->isVisibleTo(&users) && t->rowCount() == 2);

    // Snapshot taken before the edit; its id finds the record again later, even though the
    // identification itself changes. at(0) throws if the search returned nothing.
    const UsuarioModel before = run(Database().obtenerUsersPorCampo(QString("4-55-66"))).at(0);
    // Row 1 is Beatriz and column 5 is Editar.
    probe::click(qobject_cast<QToolButton*>(t->cellWidget(1, 5)));
    EXPECT_EQ(opened.value(0), "/users/form");
    // Navigation is only recorded in this test, so the click opens no form. What the list must do
    // is leave the whole record selected for the form created next.
    EXPECT_EQ(usuarioController().usuarioSeleccionado.value(), before);
    {
        UserForm form;
        form.show();
        waitForForm(form);
        EXPECT_EQ(probe::named<QLineEdit>(&form, "nombre")->text(), "Beatriz Núñez");
        EXPECT_EQ(probe::named<QComboBox>(&form, "perfil")->currentText(), "Admin");
        EXPECT_EQ(probe::named<QComboBox>(&form, "estado")->currentText(), "Activo");
        EXPECT_EQ(form.findChild<QLineEdit*>("clave"), nullptr);  // editing leaves the password alone
        type(&form, "nombre", "Beatriz N.");
        type(&form, "identificacion", "4-55-67");
        probe::choose(probe::named<QComboBox>(&form, "estado"), "Desactivado");
        probe::click(probe::button(&form, "Guardar"));
        SPIN_UNTIL(closed == 2);
    }
    const UsuarioModel after = *run(Database().obtenerUserPorId(before.id));
    EXPECT_EQ(after.nombre, "Beatriz N.");
    // The identification changes while the id stays the same, so the edit updated the record and
    // did not add another.
    EXPECT_EQ(after.identificacion, "4-55-67");
    EXPECT_EQ(after.estado, "DES");
    EXPECT_EQ(after.perfil, "Admin");
    EXPECT_EQ(after.fechaCreacion, before.fechaCreacion);
    // The password still verifies after the identification was changed, so saving an edit must not
    // touch the stored credentials.
    EXPECT_TRUE(run(Database().verificarClaveUsuario(before.id, hashPassword("clave-bea"))));
    // No refresh is requested here: the open list has to pick up the saved edit by itself.
    SPIN_UNTIL(t->rowCount() == 2 && t->item(1, 2)->text() == "Beatriz N.");

    // Selects the saved record by hand, standing in for a click on Editar, so that the form opens
    // on it and offers Borrar.
    usuarioController().usuarioSeleccionado.set(after);
    {
        UserForm form;
        form.show();
        waitForForm(form);
        probe::click(probe::button(&form, "Borrar"));
        SPIN_UNTIL(closed == 3);
    }
    // An empty result converts to false, meaning that the id no longer finds a record.
    EXPECT_FALSE(run(Database().obtenerUserPorId(before.id)));
    SPIN_UNTIL(t->rowCount() == 1);
}

TEST_F(UsersPagesTest, ATakenEmailIsRefusedAndTheFormKeepsItsInput) {
    signIn(registrar(1, "Ana", "Admin"));
    UserForm form;
    form.show();
    waitForForm(form);
    fillNewUser(form, "9-9-9", "Otra Ana", "ana@x.pa", "clave nueva");
    probe::click(probe::button(&form, "Guardar"));
    // The refusal's own text, with the reason on the line beneath.
    SPIN_UNTIL(probe::toast(&form, "Error",
                            "No se pudo registrar el usuario.\nYa existe un usuario con ese correo."));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(probe::named<QLineEdit>(&form, "nombre")->text(), "Otra Ana");
    // Still one user: the refused registration must leave nothing behind.
    EXPECT_EQ(run(Database().obtenerUsersPorCampo(std::nullopt)).size(), 1u);
}

// A save or a deletion that does not take says why, and the form stays open with what was typed:
// the shop's last Super Admin, a taken e-mail on an edit, the database's own refusal.
TEST_F(UsersPagesTest, ARefusedSaveOrDeletionSaysWhyAndTheFormKeepsWhatWasTyped) {
    const UsuarioModel jefe = registrar(1, "Jefe", "Super Admin");
    const UsuarioModel beto = registrar(2, "Beto", "User");
    signIn(jefe);
    // One refused action: edited is the user put into the form, act makes the change and clicks,
    // and title and reason are the toast expected in answer.
    struct Case {
        const char* what;
        UsuarioModel edited;
        std::function<void(UserForm&)> act;
        const char* title;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"the last Super Admin made Admin", jefe,
         [](UserForm& form) {
             probe::choose(probe::named<QComboBox>(&form, "perfil"), "Admin");
             probe::click(probe::button(&form, "Guardar"));
         },
         "No se pudo guardar el usuario", "La tienda debe conservar al menos un Super Admin activo."},
        {"the last Super Admin deleted", jefe,
         [](UserForm& form) { probe::click(probe::button(&form, "Borrar")); }, "No se pudo borrar el usuario",
         "La tienda debe conservar al menos un Super Admin activo."},
        {"an edit to a taken e-mail", beto,
         [](UserForm& form) {
             type(&form, "correo", "jefe@x.pa");
             probe::click(probe::button(&form, "Guardar"));
         },
         "No se pudo guardar el usuario", "Ya existe un usuario con ese correo."},
        {"a deletion the database refuses", beto,
         [](UserForm& form) {
             // SQLite's RAISE(ABORT) undoes the DELETE and passes its message on, and that message
             // must reach the toast. The trigger stays for the rest of the test, so a deletion
             // case placed after this one would meet it too.
             rawExec(
                 "CREATE TRIGGER refuse_delete BEFORE DELETE ON \"UsuarioModel\" "
                 "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;");
             probe::click(probe::button(&form, "Borrar"));
         },
         "No se pudo borrar el usuario", "La base de datos rechazó el cambio: disco lleno"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to be set before the form is built, so that the form opens on this user and not on
        // the one from the previous case.
        usuarioController().usuarioSeleccionado.set(c.edited);
        UserForm form;
        form.show();
        waitForForm(form);
        // Gives the form an unsaved change, so that a reload from the database after the refusal
        // would be noticed. For Jefe the field must still read "Jefe (editado)".
        const QString nombre = c.edited.nombre + " (editado)";
        type(&form, "nombre", nombre);
        c.act(form);
        SPIN_UNTIL(probe::toast(&form, c.title, c.reason));
        EXPECT_EQ(closed, 0);
        EXPECT_TRUE(form.findChild<QLineEdit*>("nombre")->isVisibleTo(&form));
        EXPECT_EQ(probe::named<QLineEdit>(&form, "nombre")->text(), nombre);
    }
    // Whole records are compared, so a save that was refused but had already stored the new name
    // would fail here.
    EXPECT_EQ(run(Database().obtenerUserPorId(jefe.id)), jefe);
    EXPECT_EQ(run(Database().obtenerUserPorId(beto.id)), beto);
}

// Cancels a reset, has one refused by validation, completes one and has one refused by the
// database. A sign-in after the cancelled, completed and database-refused resets shows which
// password is in force.
TEST_F(UsersPagesTest, AResetTakesThePasswordTheAdministratorTypes) {
    signIn(registrar(1, "Ana", "Admin"));
    const UsuarioModel beto = registrar(2, "Beto", "User");
    Users users;
    users.show();
    QTableWidget* t = listTable(&users);
    SPIN_UNTIL(t->rowCount() == 2);
    ASSERT_EQ(t->item(1, 2)->text(), "Beto");

    // Clicks Resetear, column 6, in Beto's row and waits for a dialog to become current. It
    // returns null if none appears, so callers assert before using the pointer.
    const auto openDialog = [&] {
        probe::click(qobject_cast<QToolButton*>(t->cellWidget(1, 6)));
        Dialog* d = nullptr;
        EXPECT_TRUE(spinUntil([&] { return (d = Dialog::current()) != nullptr; }));
        return d;
    };
    Dialog* d = openDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title(), "Confirmar");
    EXPECT_EQ(d->buttonTexts(), (QStringList{"Cancelar", "Aceptar"}));
    EXPECT_TRUE(probe::showsText(
        d, "¿Seguro que deseas resetear la contraseña de Beto?\nEscribe la nueva contraseña del usuario."));
    probe::click(d->button("Cancelar"));
    // The old dialog must be gone before the next one is opened, or openDialog would find it still
    // current and return it.
    SPIN_UNTIL(!Dialog::current());
    EXPECT_TRUE(signsIn("beto@x.pa", "clave-Beto"));

    d = openDialog();
    ASSERT_NE(d, nullptr);
    probe::typeText(probe::named<QLineEdit>(d, "nuevaClave"), beto.identificacion);
    probe::typeText(probe::named<QLineEdit>(d, "confirmarClave"), beto.identificacion);
    // The refusal leaves this dialog open, and the steps below go on using the same pointer.
    probe::click(d->button("Aceptar"));
    EXPECT_TRUE(probe::showsText(d, "La contraseña no puede ser la identificación del usuario"));
    // Both fields still hold the refused identification, so they are emptied before the new
    // password is typed.
    probe::named<QLineEdit>(d, "nuevaClave")->clear();
    probe::named<QLineEdit>(d, "confirmarClave")->clear();
    probe::typeText(probe::named<QLineEdit>(d, "nuevaClave"), "otra clave");
    probe::typeText(probe::named<QLineEdit>(d, "confirmarClave"), "otra clave");
    probe::click(d->button("Aceptar"));
    SPIN_UNTIL(probe::toast(&users, "Contraseña reseteada"));
    EXPECT_TRUE(signsIn("beto@x.pa", "otra clave"));
    EXPECT_FALSE(signsIn("beto@x.pa", "clave-Beto"));

    // A write the database refuses: the refusal's own text, with the database's reason beneath.
    rawExec(
        "CREATE TRIGGER refuse_password BEFORE UPDATE ON \"ClaveUsuarioModel\" "
        "BEGIN SELECT RAISE(ABORT, 'rechazo de prueba'); END;");
    d = openDialog();
    ASSERT_NE(d, nullptr);
    probe::typeText(probe::named<QLineEdit>(d, "nuevaClave"), "tercera clave");
    probe::typeText(probe::named<QLineEdit>(d, "confirmarClave"), "tercera clave");
    probe::click(d->button("Aceptar"));
    SPIN_UNTIL(probe::toast(&users, "Error"));
    // The toast is looked up again because the two parts of its description are checked
    // separately: how it begins, and that the trigger's message appears in it.
    Toast* refused = Toast::find(&users, "Error");
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->description().startsWith("No se pudo actualizar la contraseña\n"))
        << refused->description().toStdString();
    EXPECT_TRUE(refused->description().contains("rechazo de prueba")) << refused->description().toStdString();
    // The password from the completed reset must survive the failed write.
    EXPECT_TRUE(signsIn("beto@x.pa", "otra clave"));
    rawExec("DROP TRIGGER refuse_password");
}

// The form is drawn and filled while Ana is an Admin, so it has Guardar to click. The refusal can
// therefore only come from a check made when the save runs.
TEST_F(UsersPagesTest, AnActionChecksTheProfileWhenItRuns) {
    UsuarioModel admin = registrar(1, "Ana", "Admin");
    signIn(admin);
    UserForm form;
    form.show();
    waitForForm(form);
    fillNewUser(form, "7-7-7", "Carla", "carla@x.pa", "clave de carla");
    // Demoted by another administrator after the form was drawn.
    admin.perfil = "User";
    // Stores the changed record under the same id inside a write transaction, without going
    // through the form or the list.
    onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { usuarioModels(h).put(admin); }); });
    probe::click(probe::button(&form, "Guardar"));
    SPIN_UNTIL(probe::toast(&form, "Error", "Tu perfil no permite esta acción."));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(run(Database().obtenerUsersPorCampo(QString("Carla"))).size(), 0u);
}

TEST_F(UsersPagesTest, TheFormOpensOverTheListInTheRouterAndClosesBackToIt) {
    // Replaces the fixture's navigation hooks with empty ones, so that opening and closing pages
    // moves the router instead of being recorded.
    admin_pages::setNavegacionForTesting({}, {});
    signIn(registrar(1, "Ana", "Admin"));
    AppRouter router(appRoutes(), "/users");
    router.show();
    auto* users = qobject_cast<Users*>(router.currentPage());
    ASSERT_NE(users, nullptr);
    probe::click(probe::named<QToolButton>(users, "agregar"));
    ASSERT_EQ(router.location(), "/users/form");
    auto* form = qobject_cast<UserForm*>(router.currentPage());
    ASSERT_NE(form, nullptr);
    waitForForm(*form);
    fillNewUser(*form, "3-3-3", "Dora", "dora@x.pa", "clave de dora");
    probe::click(probe::button(form, "Guardar"));
    SPIN_UNTIL(router.location() == "/users");
    // The same object must come back: the list stays alive beneath the form, which is also why the
    // users pointer can be used again here.
    EXPECT_EQ(router.currentPage(), users);
    QTableWidget* t = listTable(users);
    // Ana and Dora: the list shows the new user without being reopened or refreshed by the test.
    SPIN_UNTIL(t->rowCount() == 2);
}

}  // namespace users_pages_test
