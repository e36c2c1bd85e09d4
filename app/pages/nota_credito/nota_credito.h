#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "model/venta_model.h"
#include "pages/documentos/venta_search.h"
#include "pages/nota_credito/anulacion_detalle_page.h"

class AppScaffold;
class Card;
class QStackedWidget;
class SignatureGate;

// The choice of the invoice a credit note refers to: the search of the authorised documents by
// number or by customer name (cancelled ones are never listed), and the summary card of the chosen
// one. Nothing is written here. "Seleccionar" asks the page to open the editor for the chosen
// document; while one is chosen, searches still run but their rows show only after "Quitar".
class Eleccion : public QWidget {
    Q_OBJECT

  public:
    explicit Eleccion(QWidget* parent = nullptr);

    VentaSearch* search() const { return _search; }
    const std::optional<VentaModel>& selectedSale() const { return _seleccionada; }

    void quitar();
    void onEnviarTap();

  signals:
    void editorRequested(const VentaModel& venta, const QString& clienteNombre);

  private:
    void elegir(const VentaModel& venta, const QString& nombreCliente);
    void mostrarSeleccion();

    VentaSearch* _search = nullptr;
    Card* _resumen = nullptr;
    std::optional<VentaModel> _seleccionada;
    QString _nombreSeleccionado;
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
    bool isLoading() const;
    // Null until the gate lets the choice in.
    Eleccion* eleccion() const { return _eleccion; }
    // The open editor, or null.
    AnulacionDetallePage* editor() const { return _editor; }

  signals:
    void gateOpened();
    void editorOpened();
    void editorClosed();

  private:
    void mostrarGate(bool conFirma);
    void abrirEditor(const VentaModel& venta, const QString& clienteNombre);
    void cerrarEditor();

    QStackedWidget* _stack = nullptr;
    AppScaffold* _scaffold = nullptr;
    Eleccion* _eleccion = nullptr;
    SignatureGate* _gate = nullptr;
    QPointer<AnulacionDetallePage> _editor;
};
