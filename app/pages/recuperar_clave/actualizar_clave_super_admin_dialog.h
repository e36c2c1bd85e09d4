#pragma once

#include <QDialog>
#include <optional>
#include <qcoro/qcorotask.h>

#include "model/usuario_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// Sets a new password for the local "Super Admin" once the back-end has confirmed a recovery code.
class ActualizarClaveSuperAdminDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ActualizarClaveSuperAdminDialog(QWidget* parent = nullptr);

    // Opens a new dialog over `parent`; it deletes itself when closed.
    static ActualizarClaveSuperAdminDialog* abrir(QWidget* parent);

  private:
    QCoro::Task<> _cargarSuperAdmin();
    QCoro::Task<> _actualizar();
    void actualizarBotones();
    bool abierto() const;
    void _mostrarToast(const QString& title, const QString& description, bool exito = false);

    std::optional<UsuarioModel> _superAdmin;
    bool _cargando = true;
    bool _guardando = false;
    QStackedWidget* _contenido;
    QLineEdit* _correo;
    QLineEdit* _nueva;
    QLineEdit* _repetir;
    QPushButton* _cerrar;
    QPushButton* _actualizarBoton;
};
