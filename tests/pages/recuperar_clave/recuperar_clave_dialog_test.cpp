#include "pages/recuperar_clave/recuperar_clave_dialog.h"

#include <qcoro/qcorosignal.h>
#include <QTimer>

#include "pages/account_page_fixture.h"
#include "pages/recuperar_clave/actualizar_clave_super_admin_dialog.h"

using kestrova::test::run;
using kestrova::test::spinUntil;

namespace {

// The back-end's side of the recovery, scripted by the test.
struct Backend {
    std::vector<QString> requests;  // "solicitar <ruc>" / "confirmar <ruc> <code>"
    bool solicitarAnswer = true;
    bool throws = false;
    QString goodCode = "123456";
    QTimer* gate = nullptr;  // when set, every answer waits for it to fire
};

Backend& backend() {
    static Backend b;
    return b;
}

QCoro::Task<void> waitForGate() {
    if (QTimer* gate = backend().gate) co_await qCoro(gate, &QTimer::timeout);
}

QCoro::Task<bool> solicitar(QString ruc) {
    backend().requests.push_back("solicitar " + ruc);
    co_await waitForGate();
    if (backend().throws) throw std::runtime_error("sin conexión");
    co_return backend().solicitarAnswer;
}

QCoro::Task<bool> confirmar(QString ruc, QString codigo) {
    backend().requests.push_back("confirmar " + ruc + " " + codigo);
    co_await waitForGate();
    if (backend().throws) throw std::runtime_error("sin conexión");
    co_return codigo == backend().goodCode;
}

}  // namespace

class RecuperarClaveDialogTest : public AccountPageFixture {
  protected:
    void SetUp() override {
        AccountPageFixture::SetUp();
        backend() = {};
        RecuperarClaveDialog::setCallsForTesting(RecuperacionClaveCalls{&solicitar, &confirmar});
        home = show(new QWidget);
    }
    void TearDown() override {
        RecuperarClaveDialog::setCallsForTesting(std::nullopt);
        AccountPageFixture::TearDown();
    }
    static void tienda(const QString& ruc) {
        TiendaModel t;
        t.id = 1;
        t.identificacion = ruc;
        t.secuencial = "001-001-1";
        run(Database().agregarTienda(t));
    }
    static std::optional<ShownToast> error() { return waitForToast("Error"); }
    template <class D>
    static D* dialog() {
        return qobject_cast<D*>(Dialog::current());
    }

    QWidget* home = nullptr;
};

TEST_F(RecuperarClaveDialogTest, WithoutAStoreTaxNumberNothingIsAsked) {
    for (const QString& ruc : {QString(), QString("   ")}) {
        closeWindows();
        home = show(new QWidget);
        if (!ruc.isNull()) tienda(ruc);
        RecuperarClaveDialog::abrir(home);
        click("Solicitar código");
        const std::optional<ShownToast> shown = error();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->description, "No hay una tienda configurada localmente.");
        EXPECT_TRUE(backend().requests.empty());
    }
}

TEST_F(RecuperarClaveDialogTest, RequestingACodeSendsTheTaxNumberTrimmed) {
    tienda("  155-1-2024 ");
    RecuperarClaveDialog* d = RecuperarClaveDialog::abrir(home);
    click("Solicitar código");
    const std::optional<ShownToast> sent = waitForToast("Código enviado");
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->success);
    EXPECT_EQ(sent->description, "El código de recuperación ha llegado a su correo registrado.");
    EXPECT_EQ(backend().requests, std::vector<QString>{"solicitar 155-1-2024"});
    EXPECT_TRUE(d->isVisible());
}

TEST_F(RecuperarClaveDialogTest, ARefusedOrFailedRequestKeepsTheDialogOpen) {
    tienda("155-1-2024");
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "throws" : "refused");
        closeWindows();
        home = show(new QWidget);
        backend().solicitarAnswer = false;
        backend().throws = throws;
        RecuperarClaveDialog* d = RecuperarClaveDialog::abrir(home);
        click("Solicitar código");
        const std::optional<ShownToast> shown = error();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->description, "Error al enviar código de recuperación, contáctese con soporte.");
        EXPECT_TRUE(d->isVisible());
    }
}

TEST_F(RecuperarClaveDialogTest, ACodeIsRequiredAndSentTrimmed) {
    tienda("155-1-2024");
    RecuperarClaveDialog* d = RecuperarClaveDialog::abrir(home);
    type(d, "codigo", "   ");
    click("Enviar código");
    const std::optional<ShownToast> empty = error();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->description, "Ingrese el código de recuperación.");
    EXPECT_TRUE(backend().requests.empty());

    closeWindows();
    home = show(new QWidget);
    d = RecuperarClaveDialog::abrir(home);
    type(d, "codigo", " 999999 ");
    click("Enviar código");
    const std::optional<ShownToast> wrong = error();
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->description, "Código de recuperación inválido.");
    EXPECT_EQ(backend().requests, std::vector<QString>{"confirmar 155-1-2024 999999"});
    EXPECT_TRUE(d->isVisible());
}

TEST_F(RecuperarClaveDialogTest, WhileARequestRunsEveryButtonIsDisabledAndAClosedDialogDropsTheAnswer) {
    tienda("155-1-2024");
    QTimer gate;
    gate.setSingleShot(true);
    backend().gate = &gate;
    RecuperarClaveDialog* d = RecuperarClaveDialog::abrir(home);
    QPointer<RecuperarClaveDialog> alive(d);
    click("Solicitar código");
    ASSERT_TRUE(spinUntil([] { return !backend().requests.empty(); }));
    for (QPushButton* b : d->findChildren<QPushButton*>())
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    QTest::keyClick(d, Qt::Key_Escape);  // dismissed another way
    ASSERT_TRUE(spinUntil([&] { return gone(alive); }));
    gate.start(0);
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(toastCount(), 0);
}

TEST_F(RecuperarClaveDialogTest, AConfirmedCodeOpensTheSuperAdminDialogWhoseNewPasswordSignsIn) {
    tienda("155-1-2024");
    registrar(1, "Root", "Super Admin");
    registrar(2, "Otro", "Super Admin");  // the first one the database returns is the one updated
    RecuperarClaveDialog* d = RecuperarClaveDialog::abrir(home);
    QPointer<RecuperarClaveDialog> recovery(d);
    type(d, "codigo", "123456");
    click("Enviar código");
    ASSERT_TRUE(spinUntil([&] { return dialog<ActualizarClaveSuperAdminDialog>() != nullptr; }));
    EXPECT_TRUE(spinUntil([&] { return gone(recovery); }));

    ActualizarClaveSuperAdminDialog* a = dialog<ActualizarClaveSuperAdminDialog>();
    ASSERT_TRUE(spinUntil([&] { return field(a, "correo")->isVisible(); }));
    EXPECT_EQ(field(a, "correo")->text(), "root@x.pa");
    type(a, "nueva", "nueva ");
    type(a, "repetir", "nueva ");
    click("Actualizar");
    const std::optional<ShownToast> ok = waitForToast("Éxito");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->success);
    EXPECT_EQ(ok->description, "Contraseña actualizada correctamente.");
    spinUntil([] { return dialog<ActualizarClaveSuperAdminDialog>() == nullptr; });
    EXPECT_EQ(dialog<ActualizarClaveSuperAdminDialog>(), nullptr);
    // Stored exactly as typed, trailing blank included.
    EXPECT_TRUE(claveValida(1, "nueva "));
    EXPECT_FALSE(claveValida(1, "nueva"));
    EXPECT_TRUE(claveValida(2, "clave-Otro"));
}

TEST_F(RecuperarClaveDialogTest, TheSuperAdminDialogRefusesBadEntriesAndWritesNothing) {
    registrar(1, "Root", "Super Admin");
    struct Case {
        const char* name;
        QString nueva, repetir, message;
    };
    const Case cases[] = {
        {"empty", "", "x", "Ingrese y confirme la nueva contraseña."},
        {"differing", "x", "x ", "Las contraseñas no coinciden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeWindows();
        home = show(new QWidget);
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
    EXPECT_TRUE(claveValida(1, "clave-Root"));
}

TEST_F(RecuperarClaveDialogTest, WithoutALocalSuperAdminNothingIsWritten) {
    registrar(1, "Ana", "Admin");
    ActualizarClaveSuperAdminDialog* a = ActualizarClaveSuperAdminDialog::abrir(home);
    ASSERT_TRUE(spinUntil([&] { return field(a, "correo")->isVisible(); }));
    EXPECT_EQ(field(a, "correo")->text(), "Sin correo registrado");
    type(a, "nueva", "x");
    type(a, "repetir", "x");
    click("Actualizar");
    const std::optional<ShownToast> shown = error();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->description, "No se encontró el usuario Super Admin local.");
    EXPECT_TRUE(claveValida(1, "clave-Ana"));
}
