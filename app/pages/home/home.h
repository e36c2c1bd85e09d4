#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <optional>

#include "pages/components/app_scaffold.h"

class Card;
class QLabel;
class QPushButton;
class QShowEvent;
class SideSheet;

// The page of "/": the account of the signed-in user. Depending on the installation it offers the
// registration of the first user, sign-in with password recovery, or password change, sign-out and
// the store set-up. It keeps no state of its own: it follows the session and whether users exist.
class Home : public AppScaffold {
    Q_OBJECT

  public:
    explicit Home(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void actualizar();
    void mostrarFooter(bool cargando, std::optional<bool> hayUsuarios, bool conSesion);
    void registrarSuperAdmin();
    void cambiarClave();
    QCoro::Task<> logout();

    Card* _card;
    QPushButton* _logout;
    QLabel* _nombre;
    QLabel* _rol;
    QString _footerShown;
    QPointer<SideSheet> _sheet;
    // The user form was pushed for the first user: whether users exist is asked again on return.
    bool _esperandoFormulario = false;
};
