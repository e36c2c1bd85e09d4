#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "controller/credit_note_draft.h"
#include "model/venta_model.h"

struct NotaCreditoTerminada;
class QComboBox;
class QLabel;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The credit-note editor: a note of document type "04" against one authorised invoice. It starts
// from the invoice's lines that earlier notes left to credit, lets the user remove lines, add lines
// of that invoice again and change each line's quantity (a line keeps the invoice line's ITBMS
// rate), and on "Continuar", once the user confirmed the note, its invoice, customer and amount,
// issues it (emitirNotaDeCredito, online only; nothing is queued for later). The stock is not
// changed and the PDF is shared, not printed. The stored invoice itself is never written. The lines
// and their amounts are the controller's (NotaCreditoEnEdicion); the editor draws them.
//
// Opened by the credit-notes page on top of its choice, without a route path; it signals `closed`
// on "Volver", on its back arrow and after a note was issued, and the opener takes it away.
//
// Amounts come from the computation of the invoice request (the unit discount applied), so what the
// editor shows is what is authorised.
class AnulacionDetallePage : public QWidget {
    Q_OBJECT

  public:
    AnulacionDetallePage(VentaModel referenciada, QString clienteNombre, QWidget* parent = nullptr);
    ~AnulacionDetallePage() override;

    const VentaModel& referenciada() const { return _referenciada; }
    const std::vector<ProductItemModel>& lineas() const { return _nota.lineas(); }
    bool isLoading() const { return _nota.cargando(); }
    bool isProcessing() const { return _procesando; }

    // The lines as they are issued (lineasAjustadas), and their sums.
    std::vector<ProductItemModel> lineasEmitidas() const;
    double calcularSubtotal() const;
    double calcularItbms() const;
    double calcularTotal() const;

    // What "Agregar productos" offers: the invoice's lines with what is left of each to credit.
    const std::vector<ProductItemModel>& restantes() const { return _nota.restantes(); }
    // Adds a line of one unit of an invoice line that is left to credit, as "choosing" its proposal
    // does; false (and the snack bar) for a line the invoice has nothing left of.
    bool agregarLinea(const ProductItemModel& restante);
    // Sets a line's quantity as its field does.
    void cambiarCantidad(int posicion, const QString& texto);

  signals:
    void closed();
    // Each "Continuar", once it is over (for tests).
    void attemptFinished();
    // The lines after every change (loaded, added, removed, edited).
    void lineasChanged();
    // The proposals after each search.
    void proposalsShown();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Fila {
        QWidget* widget = nullptr;
        QLabel* precio = nullptr;
        QLabel* montos = nullptr;
        QLineEdit* cantidad = nullptr;
        QComboBox* tasa = nullptr;
        QLabel* total = nullptr;
    };

    QWidget* buildAppBar();
    QWidget* buildHeader();
    QWidget* buildSearchBar();
    QWidget* buildLinesStack();
    void buildTotals(QVBoxLayout* layout);
    QHBoxLayout* buildButtons(QWidget* body);
    void buildItemsList();
    Fila buildFila(int i, const ProductItemModel& linea);
    QVBoxLayout* textosDeFila(Fila& fila, const ProductItemModel& linea);
    QWidget* bloqueDeFila(Fila& fila, int i, const ProductItemModel& linea);
    void refrescarImportes();
    void publicar();
    void buscarProductos(const QString& texto);
    void mostrarPropuestas(std::vector<ProductItemModel> lineas);
    void elegirPropuesta(int indice);
    void pedirEliminar(int posicion);
    void onContinuar();
    void setProcesando(bool procesando);
    void cerrar();
    // The question before a note is issued; the button pressed.
    QCoro::Task<QString> preguntar();
    // Tells the user what became of a "Continuar", and closes the editor when the outcome says so.
    void contar(const NotaCreditoTerminada& terminada);

    static QCoro::Task<void> _cargar(QPointer<AnulacionDetallePage> page, int64_t id);
    static QCoro::Task<void> _emitir(QPointer<AnulacionDetallePage> page,
                                     std::vector<ProductItemModel> lineas, VentaModel referenciada);
    static QCoro::Task<void> _confirmar(QPointer<AnulacionDetallePage> page);
    static QCoro::Task<void> _eliminar(QPointer<AnulacionDetallePage> page, int posicion);

    VentaModel _referenciada;
    QString _clienteNombre;
    NotaCreditoEnEdicion _nota;
    bool _procesando = false;
    bool _leida = false;
    bool _confirmando = false;  // the confirmation is asked; a second press waits for its answer
    std::vector<ProductItemModel> _propuestas;

    QLineEdit* _buscar = nullptr;
    QListWidget* _propuestasLista = nullptr;
    QStackedWidget* _lineasStack = nullptr;
    QWidget* _filasHolder = nullptr;
    QVBoxLayout* _filasLayout = nullptr;
    std::vector<Fila> _filas;
    QLabel* _subtotal = nullptr;
    QLabel* _itbms = nullptr;
    QLabel* _total = nullptr;
    QPushButton* _volver = nullptr;
    QPushButton* _continuar = nullptr;
};
