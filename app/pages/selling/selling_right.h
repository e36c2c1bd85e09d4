#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "invoice/document_issuer.h"
#include "model/tienda_model.h"
#include "model/tipo_pago_model.h"
#include "model/venta_model.h"

class Card;
class ElidedLabel;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// A tile of the payment panel: a caption over a value; clicking it opens what the caption names.
class SellingTile : public QFrame {
    Q_OBJECT

  public:
    SellingTile(const QString& caption, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    ElidedLabel* _value = nullptr;
};

// The payment panel of the sales counter: seller, customer, total, payment type, cash change and a
// note, and "Enviar", which issues the cart as an electronic invoice (_procesarVenta): authorised
// online, or, when the service cannot be reached and the user agrees, signed locally for the final
// consumer and stored for a later submission.
//
// The issuing itself is the one road of every document (DocumentIssuer). A second "Enviar" while a
// sale of the counter is being issued does nothing; a sale started while another document (a credit
// note) is being issued waits for it, then takes the next number.
class SellingRight : public QWidget {
    Q_OBJECT

  public:
    // How documents are issued (the one issuing road's options).
    using Issuing = DocumentIssuer::Options;
    static Issuing& issuing() { return DocumentIssuer::options(); }

    explicit SellingRight(QWidget* parent = nullptr);
    ~SellingRight() override;

    bool isBusy() const { return _ocupado; }
    // Whether a document is being issued anywhere in the process.
    static bool isIssuing();

    // The configuration check run once when the panel is first shown: a valid store and a valid
    // certificate; false on any failure.
    static QCoro::Task<bool> _checkConfigInicial();
    // Every payment type, in stored order.
    static QCoro::Task<std::vector<TipoPagoModel>> _fetchTiposPago();
    // Cash is the payment type "02".
    static bool _esEfectivo(const TipoPagoModel& tipoPago);

  signals:
    // Each attempt of "Enviar", once it is over (for tests and the benchmark).
    void attemptFinished();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // What the panel showed when "Enviar" was pressed.
    struct Entrada {
        QString efectivo;
        QString informacion;
        QString impresora;
        std::optional<TiendaModel> tienda;
        std::optional<TipoPagoModel> tipoPago;
    };
    static QCoro::Task<void> _procesarVenta(QPointer<SellingRight> panel, Entrada entrada);
    // The messages of a sale's outcome.
    static void avisarResultado(const QPointer<SellingRight>& panel,
                                const DocumentIssuer::ResultadoEmision& r);

    // The card, built a section at a time, top to bottom.
    void construirResumen();
    void construirTiposPago();
    void construirEfectivo();
    void construirInformacion();
    void construirEnvio();

    void enviar();
    void abrirInicio();
    void mostrar();
    void mostrarTiposPago();
    void elegirTipoPago(int indice);
    void mostrarCambio();
    bool validarFormulario();
    void limpiarFormulario();
    void cargarTiposPago();
    void revisarConfiguracion();

    bool _ocupado = false;
    bool _configValida = true;
    bool _revisada = false;
    enum class Carga { cargando, fallo, lista } _carga = Carga::cargando;
    std::vector<TipoPagoModel> _tiposPago;

    Card* _card = nullptr;
    SellingTile* _usuario = nullptr;
    SellingTile* _cliente = nullptr;
    SellingTile* _total = nullptr;
    QWidget* _pagos = nullptr;
    QVBoxLayout* _pagosLayout = nullptr;
    QButtonGroup* _grupo = nullptr;
    QLabel* _pagoEstado = nullptr;
    QLabel* _pagoError = nullptr;
    QWidget* _filaEfectivo = nullptr;
    QLineEdit* _efectivo = nullptr;
    QLabel* _devolver = nullptr;
    QPlainTextEdit* _informacion = nullptr;
    QLabel* _faltanDatos = nullptr;
    QPushButton* _enviar = nullptr;
};
