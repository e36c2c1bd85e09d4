#include "pages/register/register.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "controller/account_signup.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/back_control.h"
#include "pages/components/button.h"
#include "pages/components/toast.h"
#include "pages/login/credentials_form.h"
#include "routes/app_router.h"
#include "service/backend/supabase_helper.h"
#include "utils/logger.h"

namespace {

constexpr int kColumnWidth = 350;

// The column asks for the height its wrapped lines need at its fixed width, so that a short window
// scrolls instead of squeezing the fields (a layout's minimum leaves wrapped text out).
void fitColumn(QWidget* result) {
    QWidget* column = result->parentWidget();
    column->setMinimumHeight(column->layout()->totalHeightForWidth(kColumnWidth));
}

}  // namespace

void Register::setSignUp(SignUp signUp) {
    setAltaDeCuenta(std::move(signUp));
}

std::optional<QString> Register::passwordRule(const QString& email, const QString& password) {
    return reglaDeClaveDeCuenta(email, password);
}

QString Register::result() const {
    return _result->text();
}

Register::Register(QWidget* parent) : AppScaffold(QStringLiteral("Register"), parent) {
    setObjectName("Register");
    QPushButton* atras = addTitleButton(QStringLiteral("Atrás"), ButtonVariant::outline);
    markBackControl(atras);
    connect(atras, &QPushButton::clicked, this, [this] { AppRouter::back(this); });

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    auto* column = new QWidget(body);
    // A fixed column: the wrapped result text below the fields must not narrow them, and it takes the
    // height its lines need (the body scrolls on a short window).
    column->setObjectName(QStringLiteral("registerColumn"));
    column->setFixedWidth(kColumnWidth);
    auto* columnLayout = new QVBoxLayout(column);
    // The rule reads the e-mail when it runs: the password may not hold the e-mail's name.
    _form = new CredentialsForm(
        QStringLiteral("tu@correo.com"),
        [this](const QString& password) { return passwordRule(_form->email(), password); }, column);
    columnLayout->addWidget(_form);
    columnLayout->addSpacing(16);
    _registro = makeButton(QStringLiteral("Registro"), ButtonVariant::primary, column);
    columnLayout->addWidget(_registro);

    auto* cuenta = new QHBoxLayout;
    cuenta->setSpacing(0);
    cuenta->addStretch();
    cuenta->addWidget(new QLabel(QStringLiteral("¿Ya tienes cuenta?"), column));
    QPushButton* loginLink = makeButton(QStringLiteral(" Login"), ButtonVariant::link, column, "loginLink");
    connect(loginLink, &QPushButton::clicked, this, [this] {
        if (AppRouter* router = AppRouter::of(this)) router->go(QStringLiteral("/login"));
    });
    cuenta->addWidget(loginLink);
    cuenta->addStretch();
    columnLayout->addLayout(cuenta);
    _result = new QLabel(column);
    _result->setObjectName(QStringLiteral("result"));
    _result->setWordWrap(true);
    _result->setTextFormat(Qt::PlainText);
    columnLayout->addWidget(_result);

    bodyLayout->addStretch();
    bodyLayout->addWidget(column, 0, Qt::AlignHCenter);
    bodyLayout->addStretch();
    setBody(body, /*scrollable*/ true);
    fitColumn(_result);

    connect(_registro, &QPushButton::clicked, this, [this] { registrar(); });
    connect(_form, &CredentialsForm::submitted, this, [this] { registrar(); });
}

QCoro::Task<> Register::registrar() {
    if (!_registro->isEnabled() || !_form->saveAndValidate()) co_return;
    QPointer<Register> self(this);
    const QString email = _form->email();
    const QString password = _form->password();
    _registro->setEnabled(false);
    _result->clear();
    fitColumn(_result);
    QCoro::Task<RegistroDeCuenta> registrando = registrarCuenta(email, password);
    const RegistroDeCuenta hecho = co_await std::move(registrando);
    if (!self) co_return;
    _registro->setEnabled(true);
    if (hecho.resultado == RegistroDeCuenta::Resultado::rechazada) {
        Toast::show(this, ToastKind::error, QStringLiteral("Error de registro"), hecho.detalle);
        co_return;
    }
    // Sign-in on this application checks its own users, so the page does not send the user there.
    const std::optional<QString> address = co_await SupabaseHelper::serverAddressAside();
    if (!self) co_return;
    const QString where = address.value_or(QStringLiteral("configurada"));
    _result->setText(
        QStringLiteral("Se creó la cuenta %1 en la base de datos alojada (%2), la que guarda las "
                       "notas de solicitud. Es una cuenta de ese servicio, no un usuario de "
                       "esta aplicación: para iniciar sesión aquí, un administrador le crea "
                       "un usuario en \"Usuarios\".")
            .arg(hecho.correo, where));
    fitColumn(_result);
    Toast::show(this, ToastKind::success, QStringLiteral("Registro exitoso"), _result->text());
}
