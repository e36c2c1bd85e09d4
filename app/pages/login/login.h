#pragma once

#include <qcoro/qcorotask.h>

#include "pages/components/app_scaffold.h"

class CredentialsForm;
class QPushButton;

// The page of "/login": a user signs in with his e-mail and password. A signed-in user becomes the
// seller of the sales counter and the application returns to the home page.
class Login : public AppScaffold {
    Q_OBJECT

  public:
    explicit Login(QWidget* parent = nullptr);

  private:
    QCoro::Task<> entrar();
    void atras();

    CredentialsForm* _form;
    QPushButton* _login;
};
