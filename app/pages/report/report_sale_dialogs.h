#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <optional>

#include "model/usuario_model.h"
#include "model/venta_model.h"
#include "pages/components/dialog.h"

class QLabel;
class QLineEdit;

// The password form shared by the report's sale dialogs: one hidden password field, a button that
// shows or hides it, the field's length message, and the dialog's cancel and action buttons. The
// action runs only with a valid form, and one run at a time.
class ReportPasswordDialog : public Dialog {
    Q_OBJECT

  public:
    struct Textos {
        QString titulo, descripcion, etiqueta, placeholder, longitud, cancelar, accion;
    };

    QLineEdit* field() const { return _campo; }
    QLabel* lengthError() const { return _error; }
    // The action is running.
    bool isBusy() const { return _ocupado; }

  signals:
    // The action has ended (refused or done); the dialog may be closed by then.
    void attemptFinished();

  protected:
    ReportPasswordDialog(QWidget* anchor, const Textos& textos);
    virtual QCoro::Task<> ejecutar(QString clave) = 0;

  private:
    QCoro::Task<> intentar();

    Textos _textos;
    QLineEdit* _campo;
    QLabel* _error;
    bool _validado = false;
    bool _ocupado = false;
};

// Deletes a stored sale through eliminarVentaConClave and tells its outcome; closes once deleted.
class ReportDeleteDialog : public ReportPasswordDialog {
    Q_OBJECT

  public:
    static inline const QString kSinClave =
        QStringLiteral("No hay una contraseña para borrar ventas en la configuración de la instalación.");
    static inline const QString kSinUsuario =
        QStringLiteral("Inicie sesión con un usuario activo para borrar ventas.");

    ReportDeleteDialog(QWidget* anchor, int64_t ventaId);

  protected:
    QCoro::Task<> ejecutar(QString clave) override;

  private:
    int64_t _ventaId;
};

// Submits a stored sale not yet authorised once the current user has entered his own password.
// A sale that another submission (a connectivity pass) is sending is not sent a second time: the
// dialog gets that submission's outcome.
class ReportSyncDialog : public ReportPasswordDialog {
    Q_OBJECT

  public:
    ReportSyncDialog(QWidget* anchor, VentaModel venta);

  protected:
    QCoro::Task<> ejecutar(QString clave) override;

  private:
    VentaModel _venta;
    std::optional<UsuarioModel> _usuario;  // the seller when the dialog opened
};
