#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "pages/components/dialog.h"

class QLineEdit;
class QPushButton;

// Regains access when the local Super Admin's password is lost: asks the back-end to e-mail a
// recovery code to the enrolled company, has the typed code confirmed, then opens
// ActualizarClaveSuperAdminDialog. Only the back-end judges the code; nothing here keeps it.
class RecuperarClaveDialog : public Dialog {
    Q_OBJECT

  public:
    explicit RecuperarClaveDialog(QWidget* anchor);

    // Opens a new dialog over `anchor`'s window; it deletes itself once closed.
    static RecuperarClaveDialog* abrir(QWidget* anchor);

  private:
    QCoro::Task<> _solicitarCodigo();
    QCoro::Task<> _enviarCodigo();
    void actualizarBotones();
    bool abierto() const;
    void _mostrarToast(const QString& title, const QString& description, bool exito = false);

    QLineEdit* _codigo;
    QPushButton* _cerrar;
    QPushButton* _solicitar;
    QPushButton* _enviar;
    bool _solicitando = false;
    bool _confirmando = false;
};
