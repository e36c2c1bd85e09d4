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

#include "model/tienda_model.h"
#include "model/tipo_pago_model.h"
#include "model/venta_model.h"
#include "utils/signer_invoker.h"

class Card;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
struct PapelConfig;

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
    QLabel* _value = nullptr;
};

// The payment panel of the sales counter: seller, customer, total, payment type, cash change and a
// note, and "Enviar", which issues the cart as an electronic invoice (_procesarVenta): authorised
// online, or, when the service cannot be reached and the user agrees, signed locally for the final
// consumer and stored for a later submission.
//
// One document is issued at a time in the process; a second "Enviar" while one runs does nothing.
class SellingRight : public QWidget {
    Q_OBJECT

  public:
    // How the panels issue; tests point the signer and the PDF elsewhere (the wait for the invoice
    // provider is BackendTimeouts' `invoice`).
    struct Issuing {
        SignerOptions signer;
        // Where the PDF goes: none hands it to the downloads folder.
        std::function<QCoro::Task<std::optional<QString>>()> pdfFolder;
    };
    static Issuing& issuing();

    explicit SellingRight(QWidget* parent = nullptr);
    ~SellingRight() override;

    bool isBusy() const { return _ocupado; }
    bool isConfigurationValid() const { return _configValida; }
    // Whether a sale is being issued anywhere in the process.
    static bool isIssuing();

    // The configuration check run once when the panel is first shown: a valid store and a valid
    // certificate; false on any failure.
    static QCoro::Task<bool> _checkConfigInicial();
    // Every payment type, in stored order.
    static QCoro::Task<std::vector<TipoPagoModel>> _fetchTiposPago();
    // Cash is the payment type "02".
    static bool _esEfectivo(const TipoPagoModel& tipoPago);
    // The store's paper layout for the PDF; none for the default 56 mm layout.
    static std::optional<PapelConfig> _papelConfigDeTienda(const std::optional<TiendaModel>& tienda);
    // The sale's offline invoice (emission type "03") signed with the stored certificate; empty when
    // the certificate has no security code or the signer fails (logged). A missing certificate or a
    // failure before signing reaches the caller.
    static QCoro::Task<QByteArray> generarXMLFirmado(VentaModel venta, SignerOptions signer);
    // The trimmed text of the first "dId" element of a signed document; none when there is none or
    // the document cannot be read (logged).
    static std::optional<QString> obtenerDatoXml(const QByteArray& firmado);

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
    static QCoro::Task<void> _intentarVenta(QPointer<SellingRight> panel, Entrada entrada);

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
    bool _enCurso = false;  // the guard of _procesarVenta on this panel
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
