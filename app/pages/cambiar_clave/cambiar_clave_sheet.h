#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>

class Card;
class QLabel;
class QLineEdit;
class QPushButton;

// What the side sheet holds in which the signed-in user replaces his own password. He types his
// current password first; nothing is written unless it checks out. "Cancelar" and a successful
// change close the sheet around it.
class CambiarClaveSheet : public QWidget {
    Q_OBJECT

  public:
    explicit CambiarClaveSheet(QWidget* parent = nullptr);

  private:
    bool validate();
    void mostrarUsuario();
    void cerrar();
    QCoro::Task<> guardar();

    Card* _card;
    QLineEdit* _actual;
    QLabel* _actualError;
    QLineEdit* _nueva;
    QLabel* _nuevaError;
    QLineEdit* _confirmar;
    QLabel* _confirmarError;
    QPushButton* _guardar;
};
