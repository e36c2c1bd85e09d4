/*
 * Lets the user pick an invoice and opens the credit note editor for it, with one stacked widget
 * holding both views. When the signature gate reports a signature, NotaCredito puts an Eleccion
 * into the scaffold body. A search hit goes through elegir into _seleccionada and
 * _nombreSeleccionado, and mostrarSeleccion redraws the summary card from those two fields. The
 * "Seleccionar" button sends them on through editorRequested to abrirEditor, which lays the editor
 * over the scaffold. The scaffold stays in the stack meanwhile, so the selection is still there
 * when cerrarEditor brings it back.
 */
#include "pages/nota_credito/nota_credito.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "invoice/nota_credito_limites.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/button.h"
#include "pages/components/card.h"
#include "pages/components/icons.h"
#include "pages/components/signature_gate.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/nota_credito/anulacion_detalle_page.h"
#include "utils/decimal_format.h"

namespace {

// One entry of the summary: the label in bold, the value under it over the full width.
QWidget* kv(const QString& label, const QString& value, const QString& name) {
    auto* entry = new QWidget();
    auto* layout = new QVBoxLayout(entry);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);
    auto* l = new QLabel(label, entry);
    l->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(l);
    auto* v = new QLabel(value, entry);
    v->setObjectName(QStringLiteral("kv:") + name);
    // Plain text keeps a value such as a customer name with "<b>" in it literal; the label would
    // otherwise guess the format and could render it as markup.
    v->setTextFormat(Qt::PlainText);
    v->setWordWrap(true);
    layout->addWidget(v);
    return entry;
}

}  // namespace

Eleccion::Eleccion(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Eleccion"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    _search = new VentaSearch(VentaSearch::ChipQuery::fromField, this);
    // Only an authorised invoice is credited (one "por verificar" holding its CUFE counts as
    // authorised): not a credit note, nor one whose cancellation awaits confirmation.
    _search->setListed([](const VentaModel& v) { return acreditable(v); });
    connect(_search, &VentaSearch::ventaElegida, this, &Eleccion::elegir);
    _resumen = new Card(QStringLiteral("Factura seleccionada"), QString(), this);
    _resumen->setObjectName(QStringLiteral("resumen"));
    _resumen->hide();
    layout->addWidget(_search);
    layout->addWidget(_resumen);
    layout->addStretch(1);
}

// Both fields are set before mostrarSeleccion runs, because it reads them to fill the card. A new
// choice simply replaces the previous one.
void Eleccion::elegir(const VentaModel& venta, const QString& nombreCliente) {
    _seleccionada = venta;
    _nombreSeleccionado = nombreCliente;
    mostrarSeleccion();
}

void Eleccion::quitar() {
    _seleccionada.reset();
    _nombreSeleccionado.clear();
    mostrarSeleccion();
}

// Brings the search and the card in line with _seleccionada, so whoever changes the selection must
// call it afterwards. The card content is rebuilt on each call. With nothing selected the result
// rows are allowed again and the card is hidden; with a selection the rows are held back and the
// card is filled before it is shown.
void Eleccion::mostrarSeleccion() {
    QVBoxLayout* content = _resumen->contentLayout();
    while (QLayoutItem* item = content->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The id is itself optional, so the search can receive nullopt for a chosen invoice without an
    // id as well as for no choice at all.
    _search->setSelectedId(_seleccionada ? _seleccionada->id : std::nullopt);
    _search->setResultsVisible(!_seleccionada);
    if (!_seleccionada) {
        _resumen->hide();
        return;
    }
    const VentaModel& v = *_seleccionada;
    _resumen->addContent(kv(QStringLiteral("N.º Factura"), VentaSearch::numero(v), QStringLiteral("numero")));
    _resumen->addContent(kv(QStringLiteral("Cliente"), _nombreSeleccionado, QStringLiteral("cliente")));
    _resumen->addContent(
        kv(QStringLiteral("Fecha"), VentaSearch::fecha(v.fechaCreacion), QStringLiteral("fecha")));
    _resumen->addContent(
        kv(QStringLiteral("Valor Total"), fixedDecimals(v.precioTotal, 2), QStringLiteral("valor")));
    auto* botones = new QWidget();
    auto* fila = new QHBoxLayout(botones);
    fila->setContentsMargins(0, 8, 0, 0);
    QPushButton* quitarBoton =
        makeButton(QStringLiteral("Quitar"), ButtonVariant::outline, botones, QStringLiteral("quitar"));
    setIcon(quitarBoton, QStringLiteral("close"));
    connect(quitarBoton, &QPushButton::clicked, this, &Eleccion::quitar);
    QPushButton* seleccionar = makeButton(QStringLiteral("Seleccionar"), ButtonVariant::primary, botones,
                                          QStringLiteral("seleccionar"));
    setIcon(seleccionar, QStringLiteral("forward"));
    connect(seleccionar, &QPushButton::clicked, this, &Eleccion::onEnviarTap);
    fila->addWidget(quitarBoton, 1);
    fila->addWidget(seleccionar, 1);
    _resumen->addContent(botones);
    _resumen->show();
}

// Callable from outside as well as from the button, hence the check: without a selection there is
// nothing to dereference and no signal goes out.
void Eleccion::onEnviarTap() {
    if (!_seleccionada) return;
    emit editorRequested(*_seleccionada, _nombreSeleccionado);
}

NotaCredito::NotaCredito(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NotaCredito"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    layout->addWidget(_stack);
    _scaffold = new AppScaffold(QStringLiteral("Notas de credito"));
    _scaffold->setDrawer([] { return new NavDrawer; });
    _stack->addWidget(_scaffold);
    _gate = new SignatureGate(this, _scaffold);
    connect(_gate, &SignatureGate::opened, this, &NotaCredito::mostrarGate);
}

NotaCredito::~NotaCredito() = default;

bool NotaCredito::isLoading() const {
    return _gate->isLoading();
}

// Without a signature the body is left as it is and eleccion() stays null, yet gateOpened is still
// emitted. It comes last so that a listener already finds the choice in place when there is one.
void NotaCredito::mostrarGate(bool conFirma) {
    if (conFirma) {
        _eleccion = new Eleccion();
        connect(_eleccion, &Eleccion::editorRequested, this, &NotaCredito::abrirEditor);
        _scaffold->setBody(_eleccion, /*scrollable*/ true);
    }
    emit gateOpened();
}

// At most one editor is open at a time: a second request while _editor is set is ignored and does
// not replace the open note.
void NotaCredito::abrirEditor(const VentaModel& venta, const QString& clienteNombre) {
    if (_editor) return;
    _editor = new AnulacionDetallePage(venta, clienteNombre);
    connect(_editor, &AnulacionDetallePage::closed, this, &NotaCredito::cerrarEditor);
    _stack->addWidget(_editor);
    _stack->setCurrentWidget(_editor);
    emit editorOpened();
}

// Runs from the editor's own closed signal, so the editor is released with deleteLater and not
// deleted on the spot. Clearing _editor first makes a repeated closed signal a no-op and lets
// listeners of editorClosed see editor() as null.
void NotaCredito::cerrarEditor() {
    if (!_editor) return;
    AnulacionDetallePage* editor = _editor;
    _editor = nullptr;
    _stack->setCurrentWidget(_scaffold);
    // removeWidget takes the page out of the stack without deleting it, which is why it is still
    // hidden and scheduled for deletion separately.
    _stack->removeWidget(editor);
    editor->hide();
    editor->deleteLater();
    emit editorClosed();
}
