/*
 * Works the change-password sheet through its own fields and buttons and checks the result in
 * storage, in the sign-in check and in the toasts. Each test begins with Ana signed in and the
 * sheet open over a window. A test fills the three entries and presses the button; if the entries
 * pass, a confirmation is answered before anything is written. Refused, cancelled and signed-out
 * attempts compare the stored password with the one read beforehand.
 */
#include "pages/cambiar_clave/cambiar_clave_sheet.h"

#include <QPointer>

#include "pages/account_page_fixture.h"
#include "pages/components/card.h"
#include "pages/components/dialog.h"
#include "pages/components/side_sheet.h"

namespace cambiar_clave_sheet_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

class CambiarClaveSheetTest : public AccountPageFixture {
  protected:
    // Ana has to be registered before she can sign in, and she signs in before the sheet is built,
    // so that it has a user to name from the start.
    void SetUp() override {
        AccountPageFixture::SetUp();
        ana = registrar(1, "Ana");
        ASSERT_TRUE(run(authController().iniciarSesion("ana@x.pa", hashPassword("clave-Ana"))));
        window = show(new QWidget);
        sheet = new CambiarClaveSheet;
        sideSheet = SideSheet::open(window, sheet);
    }
    void llenar(const QString& actual, const QString& nueva, const QString& confirmar) {
        type(sheet, "actual", actual);
        type(sheet, "nueva", nueva);
        type(sheet, "confirmar", confirmar);
    }
    // Presses "Guardar" and answers the confirmation with `answer`.
    void guardar(const QString& answer) {
        click("Guardar");
        // The dialog is awaited before its title and buttons are read, as Dialog::current() is
        // null until then. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
        EXPECT_EQ(Dialog::current()->title(), "Confirmar");
        EXPECT_EQ(Dialog::current()->text(), "¿Seguro que desea cambiar la contraseña de este usuario?");
        click(Dialog::current()->button(answer));
    }
    static QString storedPassword() {
        // Reads the first user found, so it speaks for Ana only while hers is the first row.
        return onStorageNow([](DbHandle& h) { return claveUsuarioModels(h).findAll().at(0).claveIngreso; });
    }

    // Pending deletions are delivered first, so a sheet already deleted counts as closed just as
    // one that is closed but still alive.
    bool sheetClosed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sideSheet.isNull() || sideSheet->isClosed();
    }

    UsuarioModel ana;
    QWidget* window = nullptr;
    CambiarClaveSheet* sheet = nullptr;
    // Becomes null when the side sheet is deleted, where a plain pointer would dangle in
    // sheetClosed().
    QPointer<SideSheet> sideSheet;
};

TEST_F(CambiarClaveSheetTest, NamesTheSignedInUser) {
    EXPECT_EQ(sheet->findChild<Card*>()->description(), "Usuario: Ana");
    // The sheet stays open over the sign-out, so the name has to follow the session and not just
    // the moment of opening.
    run(authController().cerrarSesion());
    EXPECT_EQ(sheet->findChild<Card*>()->description(), "Usuario: -");
}

TEST_F(CambiarClaveSheetTest, EntriesAreCheckedBeforeAnythingIsAsked) {
    struct Case {
        const char* name;
        QString actual, nueva, confirmar;
        QString actualError, nuevaError, confirmarError;
    };
    // The cases share one sheet: the empty errors expected in the second also prove that the
    // messages of the first were cleared.
    const Case cases[] = {
        {"all empty", "", "", "", "Ingrese la contraseña actual", "Ingrese la contraseña",
         "Confirme la contraseña"},
        {"differing", "clave-Ana", "nueva", "otra", "", "", "Las contraseñas no coinciden"},
        {"a trailing blank differs", "clave-Ana", "nueva", "nueva ", "", "", "Las contraseñas no coinciden"},
    };
    const QString before = storedPassword();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        llenar(c.actual, c.nueva, c.confirmar);
        click("Guardar");
        // Gives a wrongly opened confirmation its chance to appear before the check that there is
        // none.
        QCoreApplication::processEvents();
        EXPECT_EQ(label(sheet, "actualError"), c.actualError);
        EXPECT_EQ(label(sheet, "nuevaError"), c.nuevaError);
        EXPECT_EQ(label(sheet, "confirmarError"), c.confirmarError);
        EXPECT_EQ(Dialog::current(), nullptr);
    }
    EXPECT_EQ(storedPassword(), before);
}

TEST_F(CambiarClaveSheetTest, AWrongCurrentPasswordWritesNothing) {
    const QString before = storedPassword();
    // Differs from the real password only in the case of one letter. The entries themselves are
    // valid, so the refusal comes after the confirmation.
    llenar("clave-ana", "nueva", "nueva");
    guardar("Sí, cambiar");
    const std::optional<ShownToast> refused = waitForToast("Error");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->success);
    EXPECT_EQ(refused->description, "La contraseña actual no es correcta");
    EXPECT_EQ(storedPassword(), before);
    EXPECT_TRUE(claveValida(ana.id, "clave-Ana"));
    EXPECT_FALSE(claveValida(ana.id, "nueva"));
    EXPECT_FALSE(sheetClosed());
}

TEST_F(CambiarClaveSheetTest, CancellingTheConfirmationKeepsTheEntriesAndWritesNothing) {
    const QString before = storedPassword();
    llenar("clave-Ana", "nueva", "nueva");
    guardar("Cancelar");
    QCoreApplication::processEvents();
    EXPECT_EQ(storedPassword(), before);
    EXPECT_FALSE(sheetClosed());
    EXPECT_EQ(field(sheet, "nueva")->text(), "nueva");
    EXPECT_EQ(toastCount(), 0);
}

TEST_F(CambiarClaveSheetTest, TheNewPasswordSignsInExactlyAsTyped) {
    llenar("clave-Ana", "x ", "x ");  // one character and a blank: no rule on length
    guardar("Sí, cambiar");
    const std::optional<ShownToast> ok = waitForToast("Éxito");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->success);
    EXPECT_EQ(ok->description, "Contraseña actualizada correctamente");
    EXPECT_TRUE(sheetClosed());
    EXPECT_FALSE(claveValida(ana.id, "clave-Ana"));
    // "x" must fail where "x " succeeds, which shows that the blank was not trimmed on its way to
    // storage.
    EXPECT_FALSE(claveValida(ana.id, "x"));
    EXPECT_TRUE(claveValida(ana.id, "x "));
    EXPECT_TRUE(run(authController().iniciarSesion("ana@x.pa", hashPassword("x "))));
}

TEST_F(CambiarClaveSheetTest, NobodySignedInChangesNothingAndSaysNothing) {
    const QString before = storedPassword();
    // Signing out with the sheet still open leaves the confirmation working, but a yes then
    // neither writes nor shows a toast.
    run(authController().cerrarSesion());
    llenar("clave-Ana", "nueva", "nueva");
    guardar("Sí, cambiar");
    QCoreApplication::processEvents();
    EXPECT_EQ(storedPassword(), before);
    EXPECT_EQ(toastCount(), 0);
}

}  // namespace cambiar_clave_sheet_test
