#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

#include "model/firma_model.h"
#include "model/venta_model.h"
#include "pages/nota_credito/anulacion_detalle_page.h"

class AppScaffold;
class Card;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

// Which field the document search matches.
enum class VentaSearchMode { numeroFactura, clienteNombre };

// The choice of the invoice a credit note refers to: a search of the authorised documents by number
// or by customer name, the result rows, and the summary card of the chosen one. Nothing is written
// here. "Seleccionar" asks the page to open the editor for the chosen document.
class Eleccion : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kDebounceMs = 250;

    explicit Eleccion(QWidget* parent = nullptr);

    VentaSearchMode mode() const { return _mode; }
    QString query() const { return _query; }
    const std::optional<VentaModel>& selectedSale() const { return _seleccionada; }
    QString selectedCustomerName() const { return _nombreSeleccionado; }
    // The sales of the result shown, newest first.
    const std::vector<VentaModel>& results() const { return _ventas; }
    bool isSearching() const { return _buscando; }

    void setMode(VentaSearchMode mode);
    // Chooses the result row at `row`, as a tap on it does.
    void choose(int row);
    void quitar();
    void onEnviarTap();

  signals:
    // Each search, once its result (or failure) is shown.
    void searched();
    void editorRequested(const VentaModel& venta, const QString& clienteNombre);

  private:
    void setQuery(const QString& query);
    void buscar();
    void mostrarResultado(BusquedaVentas resultado);
    void mostrarFallo(const QString& texto);
    void mostrarSeleccion();
    QString nombreCliente(const VentaModel& venta) const;
    static QCoro::Task<void> _buscar(QPointer<Eleccion> view, VentaSearchMode mode, QString query,
                                     int consulta);

    VentaSearchMode _mode = VentaSearchMode::numeroFactura;
    QString _query;
    QString _pendiente;  // the trimmed text the debounce will set
    std::optional<VentaModel> _seleccionada;
    QString _nombreSeleccionado;
    std::map<int64_t, QString> _clientes;
    std::vector<VentaModel> _ventas;
    bool _buscando = false;
    bool _fallo = false;
    int _consulta = 0;

    QButtonGroup* _chips = nullptr;
    QLineEdit* _campo = nullptr;
    QTimer* _debounce = nullptr;
    QStackedWidget* _resultado = nullptr;
    QLabel* _error = nullptr;
    QListWidget* _lista = nullptr;
    Card* _resumen = nullptr;
};

// The credit-notes page ("/notas-credito"): behind the signature gate, the choice of the invoice.
// The editor of the note opens on top of the choice, without a route path, and closing it shows the
// choice again with the same selection.
class NotaCredito : public QWidget {
    Q_OBJECT

  public:
    explicit NotaCredito(QWidget* parent = nullptr);
    ~NotaCredito() override;

    AppScaffold* scaffold() const { return _scaffold; }
    bool isLoading() const { return _cargando; }
    bool hasCertificate() const { return _conFirma; }
    // Null until the gate lets the choice in.
    Eleccion* eleccion() const { return _eleccion; }
    // The open editor, or null.
    AnulacionDetallePage* editor() const { return _editor; }

  signals:
    void gateOpened();
    void editorOpened();
    void editorClosed();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void mostrarGate(std::vector<FirmaModel> firmas);
    void abrirEditor(const VentaModel& venta, const QString& clienteNombre);
    void cerrarEditor();

    QStackedWidget* _stack = nullptr;
    AppScaffold* _scaffold = nullptr;
    Eleccion* _eleccion = nullptr;
    QPointer<AnulacionDetallePage> _editor;
    bool _leida = false;
    bool _cargando = true;
    bool _conFirma = false;
};
