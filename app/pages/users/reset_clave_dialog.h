#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

// Confirms a password reset and takes the new password, which the administrator types: it is never
// the user's identification, which anyone may know.
class ResetClaveDialog : public QDialog {
    Q_OBJECT

  public:
    ResetClaveDialog(const QString& nombre, const QString& identificacion, QWidget* parent = nullptr);

    // The new password exactly as typed; meaningful once the dialog was accepted.
    QString clave() const;

    // The message for the two entries, or the empty text when they may become the password.
    static QString validar(const QString& clave, const QString& confirmacion, const QString& identificacion);

  private:
    void aceptar();

    QString _identificacion;
    QLineEdit* _clave;
    QLineEdit* _confirmacion;
    QLabel* _mensaje;
};
