#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>

#include "pages/components/app_scaffold.h"

class CredentialsForm;
class QPushButton;

// The page of "/register": signs an e-mail and a password up for an account of the hosted database
// service. Its only way out is the link to "/login".
class Register : public AppScaffold {
    Q_OBJECT

  public:
    // Creates the account; fails with a message for the user when the service refuses it.
    using SignUp = std::function<QCoro::Task<void>(QString email, QString password)>;

    explicit Register(QWidget* parent = nullptr);

    // Replaces the sign-up (the hosted database's, SupabaseHelper::signUp); empty puts it back.
    static void setSignUp(SignUp signUp);

    // "Debe contener al menos 5 caracteres" below 5 characters.
    static std::optional<QString> passwordRule(const QString& text);

  private:
    QCoro::Task<> registrar();

    CredentialsForm* _form;
    QPushButton* _registro;
};
