#include "pages/cambiar_clave/cambiar_clave_sheet.h"

#include <QDialog>
#include <QSignalSpy>

#include "pages/account_page_fixture.h"

using kestrova::test::run;
using kestrova::test::spinUntil;

class CambiarClaveSheetTest : public AccountPageFixture {
  protected:
    void SetUp() override {
        AccountPageFixture::SetUp();
        ana = registrar(1, "Ana");
        ASSERT_TRUE(run(authController().iniciarSesion("ana@x.pa", hashPassword("clave-Ana"))));
        sheet = show(new CambiarClaveSheet);
    }
    void llenar(const QString& actual, const QString& nueva, const QString& confirmar) {
        type(sheet, "actual", actual);
        type(sheet, "nueva", nueva);
        type(sheet, "confirmar", confirmar);
    }
    // Presses "Guardar" and answers the confirmation with `answer`.
    void guardar(const QString& answer) {
        click("Guardar");
        ASSERT_TRUE(spinUntil([] { return button("Sí, cambiar") != nullptr; }));
        click(answer);
    }
    static QString storedPassword() { return claveUsuarioModels(*handle()).findAll().at(0).claveIngreso; }

    UsuarioModel ana;
    CambiarClaveSheet* sheet = nullptr;
};

TEST_F(CambiarClaveSheetTest, NamesTheSignedInUser) {
    EXPECT_EQ(label(sheet, "usuario"), "Usuario: Ana");
    run(authController().cerrarSesion());
    EXPECT_EQ(label(sheet, "usuario"), "Usuario: -");
}

TEST_F(CambiarClaveSheetTest, EntriesAreCheckedBeforeAnythingIsAsked) {
    struct Case {
        const char* name;
        QString actual, nueva, confirmar;
        QString actualError, nuevaError, confirmarError;
    };
    const Case cases[] = {
        {"all empty", "", "", "", "Ingrese la contraseña actual", "Ingrese la contraseña", "Confirme la contraseña"},
        {"differing", "clave-Ana", "nueva", "otra", "", "", "Las contraseñas no coinciden"},
        {"a trailing blank differs", "clave-Ana", "nueva", "nueva ", "", "", "Las contraseñas no coinciden"},
    };
    const QString before = storedPassword();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        llenar(c.actual, c.nueva, c.confirmar);
        click("Guardar");
        QCoreApplication::processEvents();
        EXPECT_EQ(label(sheet, "actualError"), c.actualError);
        EXPECT_EQ(label(sheet, "nuevaError"), c.nuevaError);
        EXPECT_EQ(label(sheet, "confirmarError"), c.confirmarError);
        EXPECT_EQ(button("Sí, cambiar"), nullptr);
    }
    EXPECT_EQ(storedPassword(), before);
}

TEST_F(CambiarClaveSheetTest, AWrongCurrentPasswordWritesNothing) {
    const QString before = storedPassword();
    QSignalSpy closed(sheet, &CambiarClaveSheet::closeRequested);
    llenar("clave-ana", "nueva", "nueva");
    guardar("Sí, cambiar");
    const std::optional<ShownToast> refused = waitForToast("Error");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->success);
    EXPECT_EQ(refused->description, "La contraseña actual no es correcta");
    EXPECT_EQ(storedPassword(), before);
    EXPECT_TRUE(claveValida(ana.id, "clave-Ana"));
    EXPECT_FALSE(claveValida(ana.id, "nueva"));
    EXPECT_EQ(closed.count(), 0);
}

TEST_F(CambiarClaveSheetTest, CancellingTheConfirmationKeepsTheEntriesAndWritesNothing) {
    const QString before = storedPassword();
    llenar("clave-Ana", "nueva", "nueva");
    guardar("Cancelar");
    QCoreApplication::processEvents();
    EXPECT_EQ(storedPassword(), before);
    EXPECT_EQ(field(sheet, "nueva")->text(), "nueva");
    EXPECT_EQ(toastCount(), 0);
}

TEST_F(CambiarClaveSheetTest, TheNewPasswordSignsInExactlyAsTyped) {
    QSignalSpy closed(sheet, &CambiarClaveSheet::closeRequested);
    llenar("clave-Ana", "x ", "x ");  // one character and a blank: no rule on length
    guardar("Sí, cambiar");
    const std::optional<ShownToast> ok = waitForToast("Éxito");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->success);
    EXPECT_EQ(ok->description, "Contraseña actualizada correctamente");
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(claveValida(ana.id, "clave-Ana"));
    EXPECT_FALSE(claveValida(ana.id, "x"));
    EXPECT_TRUE(claveValida(ana.id, "x "));
    EXPECT_TRUE(run(authController().iniciarSesion("ana@x.pa", hashPassword("x "))));
}

TEST_F(CambiarClaveSheetTest, NobodySignedInChangesNothingAndSaysNothing) {
    const QString before = storedPassword();
    run(authController().cerrarSesion());
    llenar("clave-Ana", "nueva", "nueva");
    guardar("Sí, cambiar");
    QCoreApplication::processEvents();
    EXPECT_EQ(storedPassword(), before);
    EXPECT_EQ(toastCount(), 0);
}
