/*
 * Builds the e-mail and password fields with an error label under each, and checks them on
 * request. The owner listens to submitted(), calls saveAndValidate() and, when that returns true,
 * reads the two texts. The first such call sets a flag that makes later edits validate again, so
 * no error shows while a user first types.
 */
#include "pages/login/credentials_form.h"
#include "pages/components/field_error.h"
#include "pages/components/icons.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

CredentialsForm::CredentialsForm(QString emailPlaceholder, Rule passwordRule, QWidget* parent)
    : QWidget(parent), _passwordRule(std::move(passwordRule)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addWidget(new QLabel(QStringLiteral("Correo"), this));
    _email = new QLineEdit(this);
    _email->setObjectName("email");
    _email->setPlaceholderText(emailPlaceholder);
    layout->addWidget(_email);
    _emailError = fieldErrorLabel("emailError", this);
    layout->addWidget(_emailError);

    _password = new QLineEdit(this);
    _password->setObjectName("password");
    _password->setPlaceholderText(QStringLiteral("Contraseña"));
    _password->setEchoMode(QLineEdit::Password);
    addFieldIcon(_password, QStringLiteral("lock"), QLineEdit::LeadingPosition);
    QAction* eye = addFieldIcon(_password, QStringLiteral("eye"), QLineEdit::TrailingPosition);
    eye->setObjectName("togglePassword");
    eye->setToolTip(QStringLiteral("Mostrar contraseña"));
    connect(eye, &QAction::triggered, this, &CredentialsForm::togglePasswordHidden);
    layout->addWidget(_password);
    _passwordError = fieldErrorLabel("passwordError", this);
    layout->addWidget(_passwordError);

    // An edit in either field checks both again. Enter only emits submitted(): validation is left
    // to the owner, which can then treat Enter and its own button alike.
    for (QLineEdit* field : {_email, _password}) {
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (_submitted) validate();
        });
        connect(field, &QLineEdit::returnPressed, this, &CredentialsForm::submitted);
    }
}

// Only the length is tested, spaces included: "a" gives the message, "ab" passes.
std::optional<QString> CredentialsForm::emailRule(const QString& text) {
    if (text.size() < 2) return QStringLiteral("Correo no válido");
    return std::nullopt;
}

bool CredentialsForm::saveAndValidate() {
    _submitted = true;
    return validate();
}

bool CredentialsForm::validate() {
    const std::optional<QString> emailMessage = emailRule(_email->text());
    // The rule may be an empty std::function, which would throw if called; without a rule any
    // password passes, an empty one too.
    const std::optional<QString> passwordMessage =
        _passwordRule ? _passwordRule(_password->text()) : std::nullopt;
    // Both rules have run by now, so both messages appear together, and a field that became valid
    // is updated as well.
    showFieldError(_emailError, emailMessage);
    showFieldError(_passwordError, passwordMessage);
    return !emailMessage && !passwordMessage;
}

QString CredentialsForm::email() const {
    return _email->text();
}

QString CredentialsForm::password() const {
    return _password->text();
}

// The echo mode is itself the state, so there is no separate flag to keep in step with the eye
// button.
bool CredentialsForm::passwordHidden() const {
    return _password->echoMode() == QLineEdit::Password;
}

void CredentialsForm::togglePasswordHidden() {
    _password->setEchoMode(passwordHidden() ? QLineEdit::Normal : QLineEdit::Password);
}
