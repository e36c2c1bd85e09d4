#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

// The body of the password-reset confirmation: the new password, typed twice by the administrator.
// It is never the user's identification, which anyone may know.
class ResetClaveForm : public QWidget {
    Q_OBJECT

  public:
    ResetClaveForm(const QString& nombre, const QString& identificacion, QWidget* parent = nullptr);

    QString clave() const;
    // Shows the message for the entries and tells whether they may become the password.
    bool validar();

    // The message for two entries, or the empty text when they may become the password.
    static QString mensaje(const QString& clave, const QString& confirmacion, const QString& identificacion);

    // Asks over `anchor` ("Confirmar": "Cancelar" / "Aceptar"); the new password exactly as typed, or
    // none when the administrator cancelled or closed the dialog.
    static QCoro::Task<std::optional<QString>> pedir(QWidget* anchor, QString nombre, QString identificacion);

  private:
    QString _identificacion;
    QLineEdit* _clave;
    QLineEdit* _confirmacion;
    QLabel* _mensaje;
};
