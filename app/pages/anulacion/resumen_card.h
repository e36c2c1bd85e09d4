#pragma once

#include <QString>
#include <optional>

#include "model/venta_model.h"
#include "pages/components/card.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace anulacion {

// The summary of the document chosen for cancellation, with the reason and the send button. It
// keeps nothing of its own: AnulacionesLeft hands it what to show (mostrar) and listens to it.
class ResumenCard : public Card {
    Q_OBJECT

  public:
    struct Estado {
        VentaModel venta;
        QString nombreCliente;
        bool enviando = false;
        std::optional<QString> error;
        bool motivoValido = false;
    };

    explicit ResumenCard(QWidget* parent = nullptr);

    void mostrar(const Estado& estado);
    QPlainTextEdit* motivo() const { return _motivo; }
    QPushButton* quitar() const { return _quitar; }
    QPushButton* anular() const { return _anular; }
    // For a "por verificar" document: the CUFE read at the provider, and the button that records it.
    QLineEdit* cufe() const { return _cufe; }
    QPushButton* registrarCufe() const { return _registrarCufe; }

    // One summary row: the label in bold, 120 pixels wide, then the value on one line, cut with "…".
    static QWidget* _kv(const QString& label, const QString& value, const QString& name);

  signals:
    void motivoCambiado(const QString& texto);
    void enviar();
    void quitarPulsado();
    void cufeIngresado(const QString& cufe);

  private:
    QWidget* _filas = nullptr;
    QPlainTextEdit* _motivo = nullptr;
    QLabel* _nota = nullptr;
    QLabel* _motivoError = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _quitar = nullptr;
    QPushButton* _anular = nullptr;
    QProgressBar* _enviando = nullptr;
    QWidget* _cufeCaja = nullptr;
    QLineEdit* _cufe = nullptr;
    QPushButton* _registrarCufe = nullptr;
};

}  // namespace anulacion
