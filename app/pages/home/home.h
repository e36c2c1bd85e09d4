#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class CambiarClaveSheet;
class QLabel;
class QPushButton;
class QShowEvent;
class QStackedWidget;

// The page of "/": the account of the signed-in user. Depending on the installation it offers the
// registration of the first user, sign-in with password recovery, or password change, sign-out and
// the store set-up. It keeps no state of its own: it follows the session and whether users exist.
class Home : public QWidget {
    Q_OBJECT

  public:
    explicit Home(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void actualizar();
    void registrarSuperAdmin();
    void cambiarClave();
    QCoro::Task<> logout();

    QPushButton* _menu;
    QPushButton* _tienda;
    QPushButton* _logout;
    QLabel* _nombre;
    QLabel* _rol;
    QStackedWidget* _footer;
    QPointer<CambiarClaveSheet> _sheet;
    // The user form was pushed for the first user: whether users exist is asked again on return.
    bool _esperandoFormulario = false;
};
