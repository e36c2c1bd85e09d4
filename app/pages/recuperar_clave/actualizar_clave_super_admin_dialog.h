#pragma once

#include <qcoro/qcorotask.h>

#include "pages/components/dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// Sets a new password for the local "Super Admin" once the back-end has confirmed a recovery code.
class ActualizarClaveSuperAdminDialog : public Dialog {
    Q_OBJECT

  public:
    explicit ActualizarClaveSuperAdminDialog(QWidget* anchor);

    // Opens a new dialog over `anchor`'s window; it deletes itself once closed.
    static ActualizarClaveSuperAdminDialog* abrir(QWidget* anchor);

  private:
    QCoro::Task<> _cargarSuperAdmin();
    QCoro::Task<> _actualizar();
    void actualizarBotones();
    bool abierto() const;
    void _mostrarToast(const QString& title, const QString& description, bool exito = false);

    bool _cargando = true;
    bool _guardando = false;
    QStackedWidget* _contenido;
    QLineEdit* _correo;
    QLineEdit* _nueva;
    QLineEdit* _repetir;
    QPushButton* _cerrar;
    QPushButton* _actualizarBoton;
};
