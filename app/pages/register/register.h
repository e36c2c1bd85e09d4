#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>

#include "pages/components/app_scaffold.h"

class CredentialsForm;
class QLabel;
class QPushButton;

// The page of "/register" (reached from the hosted database's page "/sync"): signs an e-mail and a
// password up for an account of the hosted database service. That account is not a user of this
// application, so a sign-up stays on the page and says so instead of opening the login.
class Register : public AppScaffold {
    Q_OBJECT

  public:
    // Creates the account; fails with a message for the user when the service refuses it.
    using SignUp = std::function<QCoro::Task<void>(QString email, QString password)>;

    explicit Register(QWidget* parent = nullptr);

    // Replaces the account creation behind the sign-up's checks (the hosted database's,
    // SupabaseHelper::signUp); empty puts it back.
    static void setSignUp(SignUp signUp);

    // The sign-up's password rule (its length cap, then the hosted service's own rule), checked in
    // the form.
    static std::optional<QString> passwordRule(const QString& email, const QString& password);

    // What the page says after the last sign-up; empty before one.
    QString result() const;

  private:
    QCoro::Task<> registrar();

    CredentialsForm* _form;
    QPushButton* _registro;
    QLabel* _result;
};
