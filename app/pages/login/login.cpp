/*
 * Lays out the sign-in page and runs the sign-in as a coroutine. The button and Enter in the form
 * both lead to entrar(), which validates, awaits the controller's answer and shows a toast for
 * each of the three results. Only a successful sign-in leaves for the home route. The button's
 * enabled state doubles as the busy flag during the wait.
 */
#include "pages/login/login.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/user_passwords.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/back_control.h"
#include "pages/components/button.h"
#include "pages/components/toast.h"
#include "pages/login/credentials_form.h"
#include "routes/app_router.h"

Login::Login(QWidget* parent) : AppScaffold(QStringLiteral("Login"), parent) {
    setObjectName("Login");
    QPushButton* atrasBoton = addTitleButton(QStringLiteral("Atrás"), ButtonVariant::outline);
    markBackControl(atrasBoton);
    connect(atrasBoton, &QPushButton::clicked, this, &Login::atras);

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    auto* column = new QWidget(body);
    column->setMaximumWidth(350);
    auto* columnLayout = new QVBoxLayout(column);
    // The empty rule means the password is not checked here, so an empty one is sent on and the
    // sign-in itself decides.
    _form = new CredentialsForm(QStringLiteral("usuario@empresa.com"), {}, column);
    columnLayout->addWidget(_form);
    columnLayout->addSpacing(16);
    _login = makeButton(QStringLiteral("Login"), ButtonVariant::primary, column);
    columnLayout->addWidget(_login);
    bodyLayout->addStretch();
    bodyLayout->addWidget(column, 0, Qt::AlignHCenter);
    bodyLayout->addStretch();
    setBody(body);

    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(_login, &QPushButton::clicked, this, [this] { entrar(); });
    connect(_form, &CredentialsForm::submitted, this, [this] { entrar(); });
}

void Login::atras() {
    // The page below, or the home page when the login page is alone.
    AppRouter::back(this);
}

QCoro::Task<> Login::entrar() {
    // Enter doesn't pass through the button, so the enabled state is tested here; without it a
    // second Enter would start another sign-in during the wait.
    if (!_login->isEnabled() || !_form->saveAndValidate()) co_return;
    // The page can be destroyed while the answer is awaited, and no member may be touched after
    // that.
    QPointer<Login> self(this);
    _login->setEnabled(false);
    QCoro::Task<InicioDeSesion> inicio = iniciarSesionConClave(_form->email(), _form->password());
    const InicioDeSesion sesion = co_await std::move(inicio);
    if (!self) co_return;
    // Enabled again before the result is looked at, so the user can retry after a failure or a
    // rejection.
    _login->setEnabled(true);
    switch (sesion.resultado) {
        case InicioDeSesion::Resultado::fallida:
            Toast::show(this, ToastKind::error, QStringLiteral("Error de login"),
                        QStringLiteral("No se pudo iniciar sesión"));
            break;
        case InicioDeSesion::Resultado::rechazada:
            Toast::show(this, ToastKind::error, QStringLiteral("Error de login"),
                        QStringLiteral("Usuario o contraseña incorrectos"));
            break;
        case InicioDeSesion::Resultado::iniciada:
            Toast::show(this, ToastKind::success, QStringLiteral("Login exitoso"),
                        QStringLiteral("Bienvenido"));
            // Navigation comes last, after the toast has been shown on this page. Without a router
            // the page simply stays.
            if (AppRouter* router = AppRouter::of(this)) router->go(QStringLiteral("/"));
            break;
    }
}
