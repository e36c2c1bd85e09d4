/*
 * Walks the password recovery: ask for a code, send it back, then set a new password for the local
 * Super Admin. The first dialog talks to a simulated back-end whose recorded requests show what
 * was sent and whose issued code takes the place of the e-mail. Once the code is accepted, the
 * second dialog opens and updates the user in the local database. Results appear as toasts, so
 * most tests press a button, wait for the toast and then check the requests, the dialog or the
 * stored password. The log is captured throughout, so that one test can search it for the code.
 */
#include "pages/recuperar_clave/recuperar_clave_dialog.h"

#include "pages/account_page_fixture.h"
#include "pages/login/login.h"
#include "pages/recuperar_clave/actualizar_clave_super_admin_dialog.h"
#include "support/recovery_backend.h"
#include "utils/logger.h"

namespace recuperar_clave_dialog_test {

using kestrova::sim::Behaviour;
using kestrova::test::run;
using kestrova::test::spinUntil;
namespace endpoint = kestrova::sim::endpoint;

// The recovery dialogs against the simulated back-end over loopback, through the application's own
// recovery service and its service-account login.
class RecuperarClaveDialogTest : public AccountPageFixture, protected kestrova::test::RecoveryBackend {
  protected:
    void SetUp() override {
        AccountPageFixture::SetUp();
        RecoveryBackend::start();
        // Every level is let through, since a code written to a debug line counts as a leak too.
        // TearDown puts the level back for other tests.
        Logger::setRootLevel(LogLevel::ALL);
        // The message and the error text are joined into one line, so a single search covers both.
        subscription = Logger::subscribe(
            [this](const LogRecord& r) { logged << r.message + (r.error ? " | " + *r.error : QString()); });
        home = show(new QWidget);
    }
    void TearDown() override {
        // The subscriber writes to a member of this fixture, so it must be removed before the
        // fixture goes away.
        Logger::unsubscribe(subscription);
        Logger::setRootLevel(LogLevel::WARNING);
        RecoveryBackend::stop();
        AccountPageFixture::TearDown();
    }

    static std::optional<ShownToast> error() { return waitForToast("Error"); }
    template <class D>
    static D* dialog() {
        // Null when no dialog is open or the open one is of another type. A test can therefore
        // wait for the second dialog while the first is still current.
        return qobject_cast<D*>(Dialog::current());
    }
    // Closing the windows closes the parent too, so a new one is shown. Loops call this first to
    // keep one case's dialog out of the next.
    void reopen() {
        closeWindows();
        home = show(new QWidget);
    }
    QStringList paths(const char* name) const {
        QStringList found;
        for (const auto& r : sim.requestsTo(name)) found << QString::fromUtf8(r.target);
        return found;
    }

    QStringList logged;
    int subscription = 0;
    QWidget* home = nullptr;
};

TEST_F(RecuperarClaveDialogTest, WithoutAStoreTaxNumberNothingIsAsked) {
    // The null string stands for no store at all, the blank one for a store whose tax number is
    // only spaces. Both must give the same message.
    for (const QString& ruc : {QString(), QString("   ")}) {
        reopen();
        if (!ruc.isNull()) tienda(ruc);
        RecuperarClaveDialog::abrir(home);
        click("Solicitar código");
        const std::optional<ShownToast> shown = error();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->description, "No hay una tienda configurada localmente.");
        // No request of any kind, so not even the service-account login was tried.
        EXPECT_TRUE(sim.requests().isEmpty());
    }
}

TEST_F(RecuperarClaveDialogTest, RequestingACodeSendsTheTaxNumberTrimmed) {
    tienda("  " + kRuc + " ");
    RecuperarClaveDialog* d = RecuperarClaveDialog::abrir(home);
    click("Solicitar código");
    const std::optional<ShownToast> sent = waitForToast("Código enviado");
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->success);
    EXPECT_EQ(sent->description, "El código de recuperación ha llegado a su correo registrado.");
    // The stored number has blanks around it, yet the path ends in the bare number.
    EXPECT_EQ(paths(endpoint::kGetReset), QStringList{"/auth/get-reset/" + kRuc});
    EXPECT_TRUE(sim.recoveryCode(kRuc));
    // The dialog stays because the code is typed into it next.
    EXPECT_TRUE(d->isVisible());
}

TEST_F(RecuperarClaveDialogTest, ARefusedOrFailedRequestKeepsTheDialogOpen) {
    tienda(kRuc);
    // A refusal, a server error and an unreadable answer all end in the same message. The server's
    // own text, "caído", is not shown.
    const Behaviour answers[] = {Behaviour::refuse(nullptr),
                                 Behaviour::errorStatus(500, {{"message", "caído"}}), Behaviour::garbage()};
    for (const Behaviour& answer : answers) {
        reopen();
        sim.script(endpoint::kGetReset, answer);
        RecuperarClaveDialog* d = RecuperarClaveDialog::abrir(home);
        click("Solicitar código");
        const std::optional<ShownToast> shown = error();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->description, "Error al enviar código de recuperación, contáctese con soporte.");
        EXPECT_TRUE(d->isVisible());
    }
}

TEST_F(RecuperarClaveDialogTest, AnEmptyCodeAsksForOneWithoutARequest) {
    tienda(kRuc);
    RecuperarClaveDialog* d = RecuperarClaveDialog::abrir(home);
    // Three blanks count as no code, because the code is trimmed before it is checked.
    type(d, "codigo", "   ");
    click("Enviar código");
    const std::optional<ShownToast> empty = error();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->description, "Ingrese el código de recuperación.");
    EXPECT_TRUE(sim.requests().isEmpty());
}

TEST_F(RecuperarClaveDialogTest, WhileARequestRunsEveryButtonIsDisabledAndAClosedDialogDropsTheAnswer) {
    tienda(kRuc);
    // The answer is held for 300 ms, long enough to see the disabled buttons and close the dialog
    // before it comes.
    sim.script(endpoint::kGetReset, Behaviour::refuse(nullptr).after(300));
    RecuperarClaveDialog* d = RecuperarClaveDialog::abrir(home);
    QPointer<RecuperarClaveDialog> alive(d);
    click("Solicitar código");
    // Waits until the back-end has received the request, so the checks below run while it is truly
    // under way.
    ASSERT_TRUE(spinUntil([&] { return !sim.requestsTo(endpoint::kGetReset).isEmpty(); }));
    for (QPushButton* b : d->findChildren<QPushButton*>())
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    QTest::keyClick(d, Qt::Key_Escape);  // dismissed another way
    ASSERT_TRUE(spinUntil([&] { return gone(alive); }));
    // The refusal arrives after the dialog has gone: no message.
    spinUntil([] { return false; }, std::chrono::milliseconds(600));
    // The 600 ms wait outlasts the 300 ms delay, so the answer has had time to arrive and would
    // have shown a toast by now.
    EXPECT_EQ(toastCount(), 0);
}

TEST_F(RecuperarClaveDialogTest, TheMailedCodeLetsTheSuperAdminSetAPasswordThatSignsIn) {
    tienda(kRuc);
    registrar(1, "Root", "Super Admin");
    registrar(2, "Otro", "Super Admin");  // the first one the database returns is the one updated
    RecuperarClaveDialog* d = RecuperarClaveDialog::abrir(home);
    click("Solicitar código");
    ASSERT_TRUE(waitForToast("Código enviado"));
    const std::optional<QString> code = sim.recoveryCode(kRuc);
    ASSERT_TRUE(code);

    // A wrong code is refused by the back-end; the dialog stays for another try.
    type(d, "codigo", "no-es-" + *code);
    click("Enviar código");
    const std::optional<ShownToast> wrong = error();
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->description, "Código de recuperación inválido.");
    EXPECT_TRUE(d->isVisible());

    // The right one, typed with blanks around it, is sent trimmed.
    QPointer<RecuperarClaveDialog> recovery(d);
    type(d, "codigo", " " + *code + " ");
    click("Enviar código");
    ASSERT_TRUE(spinUntil([&] { return dialog<ActualizarClaveSuperAdminDialog>() != nullptr; }));
    // The last request is the one to check, as an earlier one carried the wrong code.
    EXPECT_EQ(paths(endpoint::kConfirmReset).last(), "/auth/confirm-reset/" + kRuc + "/" + *code);
    EXPECT_TRUE(spinUntil([&] { return gone(recovery); }));

    ActualizarClaveSuperAdminDialog* a = dialog<ActualizarClaveSuperAdminDialog>();
    // The address is read from the database after the dialog opens, so typing waits until it is
    // shown.
    ASSERT_TRUE(spinUntil([&] { return field(a, "correo")->isVisible(); }));
    EXPECT_EQ(field(a, "correo")->text(), "root@x.pa");
    // The trailing blank matters: a password is kept exactly as typed, unlike the code, which is
    // trimmed.
    type(a, "nueva", "nueva ");
    type(a, "repetir", "nueva ");
    click("Actualizar");
    const std::optional<ShownToast> ok = waitForToast("Éxito");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->success);
    EXPECT_EQ(ok->description, "Contraseña actualizada correctamente.");
    EXPECT_TRUE(spinUntil([] { return Dialog::current() == nullptr; }));

    // The new password signs in, typed exactly as entered (trailing blank included).
    EXPECT_TRUE(claveValida(2, "clave-Otro"));
    // Without its trailing blank the new password must fail, which proves that it was not trimmed
    // on the way to storage.
    EXPECT_FALSE(claveValida(1, "nueva"));
    closeWindows();
    Login* login = show(new Login);
    type(login, "email", "root@x.pa");
    type(login, "password", "nueva ");
    click("Login");
    ASSERT_TRUE(waitForToast("Login exitoso"));
    // Id 1 is Root, the user whose address the dialog showed.
    EXPECT_EQ(seller().value()->id, 1);

    // Nothing the log received carries the code.
    for (const QString& line : logged) EXPECT_FALSE(line.contains(*code)) << line.toStdString();
}

TEST_F(RecuperarClaveDialogTest, TheSuperAdminDialogRefusesBadEntriesAndWritesNothing) {
    registrar(1, "Root", "Super Admin");
    struct Case {
        const char* name;
        QString nueva, repetir, message;
    };
    // The second pair differs only by a trailing blank, so the two entries must be compared
    // untrimmed.
    const Case cases[] = {
        {"empty", "", "x", "Ingrese y confirme la nueva contraseña."},
        {"differing", "x", "x ", "Las contraseñas no coinciden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reopen();
        ActualizarClaveSuperAdminDialog* a = ActualizarClaveSuperAdminDialog::abrir(home);
        ASSERT_TRUE(spinUntil([&] { return field(a, "correo")->isVisible(); }));
        type(a, "nueva", c.nueva);
        type(a, "repetir", c.repetir);
        click("Actualizar");
        const std::optional<ShownToast> shown = error();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->description, c.message);
        EXPECT_TRUE(a->isVisible());
    }
    // After both refused attempts the original password is still the valid one.
    EXPECT_TRUE(claveValida(1, "clave-Root"));
}

TEST_F(RecuperarClaveDialogTest, WithoutALocalSuperAdminNothingIsWritten) {
    registrar(1, "Ana", "Admin");
    ActualizarClaveSuperAdminDialog* a = ActualizarClaveSuperAdminDialog::abrir(home);
    ASSERT_TRUE(spinUntil([&] { return field(a, "correo")->isVisible(); }));
    // An "Admin" is not a "Super Admin". The dialog still opens, and the refusal comes only when
    // the update is pressed.
    EXPECT_EQ(field(a, "correo")->text(), "Sin correo registrado");
    type(a, "nueva", "x");
    type(a, "repetir", "x");
    click("Actualizar");
    const std::optional<ShownToast> shown = error();
    ASSERT_TRUE(shown);
    // The refusal's own text, with the reason beneath.
    EXPECT_EQ(shown->description,
              "No se pudo actualizar la contraseña.\nNo se encontró el usuario Super Admin local.");
    EXPECT_TRUE(claveValida(1, "clave-Ana"));
}

}  // namespace recuperar_clave_dialog_test
