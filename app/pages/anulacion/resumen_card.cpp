/*
 * Shows the chosen document, takes the reason and the CUFE, and reports what the user does. The
 * constructor builds the widgets once; mostrar then sets texts, visibility and enabled state from
 * the Estado it is given, rebuilding only the summary rows. The card takes no decision of its own:
 * typing and clicks leave as signals, and the page answers by calling mostrar again. mostrar never
 * writes into the reason field, so a redraw caused by typing does not set off another one.
 */
#include "pages/anulacion/resumen_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "pages/components/button.h"
#include "pages/components/icons.h"
#include "pages/components/tone.h"
#include "pages/documentos/venta_search.h"
#include "service/fiscal/estado_documento.h"
#include "utils/decimal_format.h"

namespace anulacion {

namespace {

// A one-line text cut with an ellipsis to the width it is given; the whole text stays in the tooltip.
class ElidedLabel : public QLabel {
  public:
    explicit ElidedLabel(QString text, QWidget* parent = nullptr) : QLabel(parent), _full(std::move(text)) {
        setToolTip(_full);
        setMinimumWidth(0);
        // With Ignored the label's own text width does not count in the layout. A long customer
        // name would otherwise widen the whole card instead of being cut.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(_full);
    }
    // text() gives the cut form once the label has been resized; this gives the value as it was
    // passed in.
    QString fullText() const { return _full; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cut from _full each time, not from the text on show, so the missing part comes back when
        // the label grows wider.
        QLabel::setText(fontMetrics().elidedText(_full, Qt::ElideRight, event->size().width()));
    }

  private:
    QString _full;
};

}  // namespace

// Widgets are added from top to bottom in the order they appear: summary rows, CUFE box, reason,
// hints and errors, buttons. Those that depend on the state get their final visibility from the
// first mostrar.
ResumenCard::ResumenCard(QWidget* parent) : Card(QStringLiteral("Factura seleccionada"), {}, parent) {
    setObjectName(QStringLiteral("resumenCard"));
    _filas = new QWidget(this);
    new QVBoxLayout(_filas);
    _filas->layout()->setContentsMargins(0, 0, 0, 0);
    addContent(_filas);

    // A document "por verificar" is settled by the CUFE the shop reads at the provider for its number.
    _cufeCaja = new QWidget(this);
    _cufeCaja->setObjectName(QStringLiteral("cufeCaja"));
    auto* cufeLayout = new QVBoxLayout(_cufeCaja);
    cufeLayout->setContentsMargins(0, 0, 0, 8);
    auto* cufeEtiqueta = new QLabel(
        QStringLiteral("Documento por verificar: escriba el CUFE que el proveedor muestra para este número."),
        _cufeCaja);
    cufeEtiqueta->setWordWrap(true);
    cufeLayout->addWidget(cufeEtiqueta);
    auto* cufeFila = new QHBoxLayout();
    _cufe = new QLineEdit(_cufeCaja);
    _cufe->setObjectName(QStringLiteral("cufe"));
    _cufe->setPlaceholderText(QStringLiteral("FE01…"));
    _cufe->setMaxLength(80);
    cufeFila->addWidget(_cufe, 1);
    _registrarCufe = makeButton(QStringLiteral("Registrar CUFE"), ButtonVariant::outline, _cufeCaja,
                                QStringLiteral("registrarCufe"));
    cufeFila->addWidget(_registrarCufe);
    cufeLayout->addLayout(cufeFila);
    // Stays hidden until mostrar is given a document that is still to be verified.
    _cufeCaja->hide();
    addContent(_cufeCaja);
    // Sends the text as typed, blanks included; the page trims it before recording.
    connect(_registrarCufe, &QPushButton::clicked, this, [this] { emit cufeIngresado(_cufe->text()); });

    auto* etiqueta = new QLabel(QStringLiteral("Motivo de anulación"), this);
    etiqueta->setStyleSheet(QStringLiteral("font-weight: 600;"));
    addContent(etiqueta);
    _motivo = new QPlainTextEdit(this);
    _motivo->setObjectName(QStringLiteral("motivo"));
    _motivo->setPlaceholderText(QStringLiteral("Describe el motivo… (mín. 16 caracteres)"));
    const int linea = _motivo->fontMetrics().lineSpacing();
    // Room the field needs besides its lines: frame and document margin on both sides, and 4
    // pixels more. With a frame of 1, a margin of 4 and lines of 17 pixels this is 2 * (1 + 4) + 4
    // = 14, so the field is between 3 * 17 + 14 = 65 and 5 * 17 + 14 = 99 pixels high.
    const int marco = 2 * (_motivo->frameWidth() + int(_motivo->document()->documentMargin())) + 4;
    _motivo->setMinimumHeight(3 * linea + marco);
    _motivo->setMaximumHeight(5 * linea + marco);
    addContent(_motivo);
    // Fires on changes made by code too, so clearing the field from the page also reports an empty
    // reason.
    connect(_motivo, &QPlainTextEdit::textChanged, this,
            [this] { emit motivoCambiado(_motivo->toPlainText()); });

    _nota = new QLabel(this);
    _nota->setObjectName(QStringLiteral("motivoNota"));
    _nota->setStyleSheet(mutedTextStyle());
    addContent(_nota);
    _motivoError = new QLabel(QStringLiteral("Escribe al menos 16 caracteres"), this);
    _motivoError->setObjectName(QStringLiteral("motivoError"));
    _motivoError->setStyleSheet(toneTextStyle(Tone::error));
    addContent(_motivoError);
    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("anulacionError"));
    _error->setWordWrap(true);
    _error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _error->setStyleSheet(toneTextStyle(Tone::error));
    addContent(_error);

    auto* botones = new QWidget(this);
    auto* fila = new QHBoxLayout(botones);
    fila->setContentsMargins(0, 0, 0, 0);
    _quitar = makeButton(QStringLiteral("Quitar"), ButtonVariant::outline, botones, QStringLiteral("quitar"));
    setIcon(_quitar, QStringLiteral("close"));
    fila->addWidget(_quitar, 1);
    _enviando = new QProgressBar(botones);
    _enviando->setObjectName(QStringLiteral("enviandoProgreso"));
    // Equal limits of zero make Qt show a moving busy bar, as the progress of a sending is not
    // known.
    _enviando->setRange(0, 0);
    _enviando->setTextVisible(false);
    _enviando->setFixedSize(28, 8);
    _enviando->hide();
    fila->addWidget(_enviando);
    _anular =
        makeButton(QStringLiteral("Anular"), ButtonVariant::destructive, botones, QStringLiteral("anular"));
    fila->addWidget(_anular, 1);
    addContent(botones);
    // Both clicks are passed on as signals; the page decides whether anything happens.
    connect(_quitar, &QPushButton::clicked, this, &ResumenCard::quitarPulsado);
    connect(_anular, &QPushButton::clicked, this, &ResumenCard::enviar);
}

// The row is made without a parent and belongs to _filas once it is added to the layout there. The
// fixed label width lines up the values of all rows, and name becomes the object name by which a
// row can be found.
QWidget* ResumenCard::_kv(const QString& label, const QString& value, const QString& name) {
    auto* row = new QWidget();
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* l = new QLabel(label, row);
    l->setStyleSheet(QStringLiteral("font-weight: 700;"));
    l->setFixedWidth(120);
    layout->addWidget(l);
    auto* v = new ElidedLabel(value, row);
    v->setObjectName(QStringLiteral("valor"));
    layout->addWidget(v, 1);
    return row;
}

// Can be called as often as needed: what it shows depends on estado and on the text now in the
// reason field, not on the call before.
void ResumenCard::mostrar(const Estado& estado) {
    QLayout* filas = _filas->layout();
    // takeAt hands over the layout item but leaves the widget a child of _filas, so both are
    // deleted. Without that, old rows would pile up with each redraw, which happens at every key
    // typed.
    while (QLayoutItem* item = filas->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const VentaModel& v = estado.venta;
    filas->addWidget(_kv(QStringLiteral("N.º Factura"), VentaSearch::numero(v), QStringLiteral("kv:numero")));
    filas->addWidget(_kv(QStringLiteral("Cliente"), estado.nombreCliente, QStringLiteral("kv:cliente")));
    filas->addWidget(
        _kv(QStringLiteral("Fecha"), VentaSearch::fecha(v.fechaCreacion), QStringLiteral("kv:fecha")));
    filas->addWidget(
        _kv(QStringLiteral("Valor Total"), fixedDecimals(v.precioTotal, 2), QStringLiteral("kv:total")));

    // Picks one of the two labels under the field. Empty: the neutral hint about the length. Some
    // text but not valid, such as "error": the red message instead. Valid: the neutral label
    // again, now saying it is ready.
    const bool conTexto = !_motivo->toPlainText().isEmpty();
    _nota->setText(estado.motivoValido ? QStringLiteral("Listo para enviar")
                                       : QStringLiteral("Debes escribir al menos 16 caracteres"));
    _nota->setVisible(estado.motivoValido || !conTexto);
    _motivoError->setVisible(!estado.motivoValido && conTexto);
    _error->setText(estado.error.value_or(QString()));
    _error->setVisible(estado.error.has_value());

    _quitar->setEnabled(!estado.enviando);
    // Needs both a valid reason and no work in progress; the tooltip below tests the same two
    // conditions and has to follow any change here.
    _anular->setEnabled(!estado.enviando && estado.motivoValido);
    // A disabled button says why it does nothing.
    _anular->setToolTip(estado.enviando ? QStringLiteral("Se está enviando la anulación.")
                        : !estado.motivoValido
                            ? QStringLiteral("El motivo debe tener al menos 16 caracteres.")
                            : QString());
    _anular->setText(estado.enviando ? QStringLiteral("Enviando…") : QStringLiteral("Anular"));
    if (estado.enviando) {
        clearIcon(_anular);
    } else {
        setIcon(_anular, QStringLiteral("send"));
    }
    // Also runs while a CUFE is being recorded, because the page uses the same flag for both.
    _enviando->setVisible(estado.enviando);
    const bool porVerificar = estadoDocumento(v.estado) == EstadoDocumento::porVerificar;
    // A CUFE typed for one document must not be left in the box after it is settled or another
    // kind is chosen. While the document is still to be verified the text stays, so a refused CUFE
    // can be corrected.
    if (!porVerificar) _cufe->clear();
    _cufeCaja->setVisible(porVerificar);
    _registrarCufe->setEnabled(!estado.enviando);
}

}  // namespace anulacion
