#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "controller/document_cancellation.h"
#include "model/venta_model.h"

class QGraphicsOpacityEffect;
class VentaSearch;

namespace anulacion {
class ResumenCard;
}

// The body of the cancellations page: the document search, and for the chosen document its summary
// card with the reason and the send button. Nothing of it outlives the page but the cancelled
// document's state.
class AnulacionesLeft : public QWidget {
    Q_OBJECT

  public:
    // How a cancellation ended, for tests and the page.
    using Resultado = AnulacionTerminada::Resultado;

    explicit AnulacionesLeft(QWidget* parent = nullptr);
    ~AnulacionesLeft() override;

    VentaSearch* search() const { return _search; }
    anulacion::ResumenCard* card() const { return _card; }
    const std::optional<VentaModel>& seleccion() const { return _seleccion; }
    const QString& nombreCliente() const { return _nombreCliente; }
    const QString& motivo() const { return _motivo; }
    bool enviando() const { return _enviando; }

    // The send action of the card's "Anular": a refusal known before sending (no active user, no
    // CUFE, a credit note on the invoice, ...) is shown without asking; otherwise, once the user
    // confirmed the document, its customer and its amount, the cancellation is sent. Every outcome
    // is reported on the page.
    void onEnviarTap();

    static bool motivoValido(const QString& motivo);

    // Records the CUFE typed for the chosen "por verificar" document; a refusal names what is wrong.
    void onCufeIngresado(const QString& cufe);

  signals:
    // A cancellation has ended, or was refused before the question (noEnviada); not emitted for a
    // tap the user cancelled or that sent nothing at all.
    void envioTerminado(AnulacionesLeft::Resultado resultado);
    // A typed CUFE was recorded (true) or refused (false).
    void cufeTerminado(bool registrado);

  private:
    void elegir(const VentaModel& venta, const QString& nombre);
    void quitar();
    void motivoCambiado(const QString& texto);
    void redibujar();
    void terminar(Resultado resultado, std::optional<QString> error);
    void anulada();

    static QCoro::Task<void> confirmarYEnviar(QPointer<AnulacionesLeft> page, VentaModel venta,
                                              QString nombre, QString motivo);
    static QCoro::Task<void> enviar(QPointer<AnulacionesLeft> page, VentaModel venta, QString motivo);
    static QCoro::Task<void> registrar(QPointer<AnulacionesLeft> page, VentaModel venta, QString cufe);

    VentaSearch* _search = nullptr;
    anulacion::ResumenCard* _card = nullptr;
    QGraphicsOpacityEffect* _fade = nullptr;
    std::optional<VentaModel> _seleccion;
    QString _nombreCliente;
    QString _motivo;
    bool _enviando = false;
    bool _confirmando = false;  // the confirmation is asked; another tap waits for its answer
    std::optional<QString> _error;
};
