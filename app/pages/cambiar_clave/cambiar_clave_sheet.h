#pragma once

#include <QFrame>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;

// The side sheet in which the signed-in user replaces his own password. He types his current
// password first; nothing is written unless it checks out.
class CambiarClaveSheet : public QFrame {
    Q_OBJECT

  public:
    explicit CambiarClaveSheet(QWidget* parent = nullptr);

  signals:
    // "Cancelar", or the password was changed: whoever shows the sheet takes it away.
    void closeRequested();

  private:
    bool validate();
    void mostrarUsuario();
    QCoro::Task<> guardar();

    QLabel* _usuario;
    QLineEdit* _actual;
    QLabel* _actualError;
    QLineEdit* _nueva;
    QLabel* _nuevaError;
    QLineEdit* _confirmar;
    QLabel* _confirmarError;
    QPushButton* _guardar;
};
