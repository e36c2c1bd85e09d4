#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

// The e-mail and password fields that the login and the register pages share, under the ids "email"
// and "password". The password starts hidden; an eye button shows it. Validation runs when the form
// is submitted and, from then on, on every change.
class CredentialsForm : public QWidget {
    Q_OBJECT

  public:
    // A rule gives the message to show under its field, or none when the text is valid.
    using Rule = std::function<std::optional<QString>(const QString&)>;

    CredentialsForm(QString emailPlaceholder, Rule passwordRule, QWidget* parent = nullptr);

    // Marks the form as submitted and validates it; true when every field is valid.
    bool saveAndValidate();
    QString email() const;
    QString password() const;
    bool passwordHidden() const;

    // "Correo no válido" below 2 characters.
    static std::optional<QString> emailRule(const QString& text);

  signals:
    // Enter in either field.
    void submitted();

  private:
    bool validate();
    void togglePasswordHidden();

    Rule _passwordRule;
    bool _submitted = false;
    QLineEdit* _email;
    QLabel* _emailError;
    QLineEdit* _password;
    QLabel* _passwordError;
};
