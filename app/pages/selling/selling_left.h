#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <map>
#include <vector>

#include "model/producto_model.h"

class CartLineView;
class KeyboardWedgeListener;
class QLabel;
class QLineEdit;
class QListView;
class SuggestionModel;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The product panel of the sales counter: the input row (text search or barcode scanner, toggled by
// the scanner button through SellingController::activo) over the cart's lines. Every change is a
// cart event sent to SellingController::dispatch; the panel shows the cart the controller publishes.
class SellingLeft : public QWidget {
    Q_OBJECT

  public:
    struct Timing {
        // A burst of typing runs one search, for its last text.
        std::chrono::milliseconds searchDebounce{250};
        // Keys of one scanned code follow each other within this time.
        std::chrono::milliseconds scannerBufferTime{200};
        // Suggestions shown at most: the catalogue may hold a hundred thousand products.
        int suggestionLimit = 20;
    };
    // What panels made from now on use; tests shorten the times.
    static Timing& timing();

    explicit SellingLeft(QWidget* parent = nullptr);
    ~SellingLeft() override;

    // The suggestions shown, in their order.
    const std::vector<ProductoModel>& suggestions() const;
    // Hands a code over as the scanner does on Enter.
    void scanCode(const QString& code);

  signals:
    // A search or a barcode look-up has been answered (for tests and the benchmark).
    void suggestionsShown();
    void scanHandled(const QString& code, bool found);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The panel, built a section at a time, top to bottom.
    void construirEntrada(QVBoxLayout* layout);
    void construirSugerencias(QVBoxLayout* layout);
    void construirCarro(QVBoxLayout* layout);
    void mostrarModo();
    void mostrarCarro();
    void textoCambiado(const QString& texto);
    void buscar(const QString& texto);
    void mostrarSugerencias(std::vector<ProductoModel> productos);
    void elegir(int fila, bool conPruebaDeStock);

    Timing _timing;
    QPushButton* _scannerButton = nullptr;
    QLineEdit* _busqueda = nullptr;
    QLineEdit* _escaneo = nullptr;
    QListView* _lista = nullptr;
    SuggestionModel* _modelo = nullptr;
    QTimer* _debounce = nullptr;
    QLabel* _estadoCarro = nullptr;
    QVBoxLayout* _lineas = nullptr;
    KeyboardWedgeListener* _listener = nullptr;
    std::map<QString, CartLineView*> _vistas;  // by codigoPrincipal
    quint64 _consulta = 0;                     // only the newest search is shown
    quint64 _mostrada = 0;                     // the search whose answer is shown
    quint64 _enterPara = 0;                    // Enter waits for this search, then adds its first match
};
