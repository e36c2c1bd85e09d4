#include "pages/login/login.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/auth_controller.h"
#include "pages/home/account_navigation.h"
#include "pages/home/account_toast.h"
#include "pages/login/credentials_form.h"
#include "utils/logger.h"
#include "utils/password_hash.h"

Login::Login(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);

    auto* appBar = new QHBoxLayout;
    appBar->addWidget(new QLabel(QStringLiteral("Login"), this));
    appBar->addStretch();
    auto* atras = new QPushButton(QStringLiteral("Atrás"), this);
    connect(atras, &QPushButton::clicked, this, &Login::atras);
    appBar->addWidget(atras);
    layout->addLayout(appBar);

    auto* body = new QWidget(this);
    body->setMaximumWidth(350);
    auto* bodyLayout = new QVBoxLayout(body);
    _form = new CredentialsForm(QStringLiteral("usuario@empresa.com"), {}, body);
    bodyLayout->addWidget(_form);
    bodyLayout->addSpacing(16);
    _login = new QPushButton(QStringLiteral("Login"), body);
    bodyLayout->addWidget(_login);
    layout->addStretch();
    layout->addWidget(body, 0, Qt::AlignHCenter);
    layout->addStretch();

    connect(_login, &QPushButton::clicked, this, [this] { entrar(); });
    connect(_form, &CredentialsForm::submitted, this, [this] { entrar(); });
}

void Login::atras() {
    const AccountNavigation& nav = accountNavigation();
    if (nav.canPop && nav.canPop()) {
        if (nav.pop) nav.pop();
    } else if (nav.go) {
        nav.go(QStringLiteral("/"));
    }
}

QCoro::Task<> Login::entrar() {
    if (!_login->isEnabled() || !_form->saveAndValidate()) co_return;
    QPointer<Login> self(this);
    const QString correo = _form->email();
    const QString clave = hashPassword(_form->password());
    _login->setEnabled(false);
    std::optional<UsuarioModel> usuario;
    try {
        // Checks the credentials, ends a session still open, opens the new one and makes its user
        // the seller; a deactivated user is refused like a wrong password.
        usuario = co_await authController().iniciarSesion(correo, clave);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al iniciar sesión"), errorText(e));
        if (self) {
            _login->setEnabled(true);
            showAccountToast(this, AccountToast::failure, QStringLiteral("Error de login"),
                             QStringLiteral("No se pudo iniciar sesión"));
        }
        co_return;
    }
    if (!self) co_return;
    _login->setEnabled(true);
    if (!usuario) {
        showAccountToast(this, AccountToast::failure, QStringLiteral("Error de login"),
                         QStringLiteral("Usuario o contraseña incorrectos"));
        co_return;
    }
    showAccountToast(this, AccountToast::success, QStringLiteral("Login exitoso"), QStringLiteral("Bienvenido"));
    if (accountNavigation().go) accountNavigation().go(QStringLiteral("/"));
}
