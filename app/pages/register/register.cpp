#include "pages/register/register.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "pages/home/account_navigation.h"
#include "pages/home/account_toast.h"
#include "pages/login/credentials_form.h"
#include "utils/logger.h"

namespace {

QCoro::Task<void> signUpUnavailable(QString, QString) {
    throw std::runtime_error("El registro de cuentas no está disponible en esta instalación");
    co_return;
}

Register::SignUp& signUpHook() {
    static auto* hook = new Register::SignUp(&signUpUnavailable);
    return *hook;
}

}  // namespace

void Register::setSignUp(SignUp signUp) {
    signUpHook() = signUp ? std::move(signUp) : SignUp(&signUpUnavailable);
}

std::optional<QString> Register::passwordRule(const QString& text) {
    if (text.size() < 5) return QStringLiteral("Debe contener al menos 5 caracteres");
    return std::nullopt;
}

Register::Register(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Register"), this));

    auto* body = new QWidget(this);
    body->setMaximumWidth(350);
    auto* bodyLayout = new QVBoxLayout(body);
    _form = new CredentialsForm(QStringLiteral("tu@correo.com"), &Register::passwordRule, body);
    bodyLayout->addWidget(_form);
    bodyLayout->addSpacing(16);
    _registro = new QPushButton(QStringLiteral("Registro"), body);
    bodyLayout->addWidget(_registro);

    auto* cuenta = new QHBoxLayout;
    cuenta->addStretch();
    cuenta->addWidget(new QLabel(QStringLiteral("¿Ya tienes cuenta?"), body));
    auto* loginLink = new QPushButton(QStringLiteral(" Login"), body);
    loginLink->setObjectName("loginLink");
    loginLink->setFlat(true);
    loginLink->setCursor(Qt::PointingHandCursor);
    connect(loginLink, &QPushButton::clicked, this, [] {
        if (accountNavigation().go) accountNavigation().go(QStringLiteral("/login"));
    });
    cuenta->addWidget(loginLink);
    cuenta->addStretch();
    bodyLayout->addLayout(cuenta);

    layout->addStretch();
    layout->addWidget(body, 0, Qt::AlignHCenter);
    layout->addStretch();

    connect(_registro, &QPushButton::clicked, this, [this] { registrar(); });
    connect(_form, &CredentialsForm::submitted, this, [this] { registrar(); });
}

QCoro::Task<> Register::registrar() {
    if (!_registro->isEnabled() || !_form->saveAndValidate()) co_return;
    QPointer<Register> self(this);
    const QString email = _form->email();
    const QString password = _form->password();
    _registro->setEnabled(false);
    const SignUp signUp = signUpHook();  // a copy: the hook may be replaced while this waits
    try {
        co_await signUp(email, password);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("Registro de cuenta rechazado"), errorText(e));
        if (!self) co_return;
        _registro->setEnabled(true);
        showAccountToast(this, AccountToast::failure, QStringLiteral("Error de registro"), QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self) co_return;
    _registro->setEnabled(true);
    showAccountToast(this, AccountToast::success, QStringLiteral("Registro exitoso"),
                     QStringLiteral("Ya puede iniciar sesión con su cuenta"));
    if (accountNavigation().go) accountNavigation().go(QStringLiteral("/login"));
}
