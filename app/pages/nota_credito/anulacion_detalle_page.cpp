/*
 * Lets the user compose a credit note against one stored invoice and sends it. The first show
 * reads what is left to credit into _restantes, the unchanging pool for the search, and _lineas,
 * the editable copy that forms the note. Changes to _lineas end in publicar(), which refreshes the
 * amounts and signals the change; when lines are added or removed, buildItemsList() must run
 * first, since row handlers carry positions. "Continuar" leads through a check and a question to
 * _emitir(), with _confirmando and _procesando barring a second start. Static coroutines hold the
 * page by QPointer and test it after each wait.
 */
#include "pages/nota_credito/anulacion_detalle_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "controller/fiscal_outcome_log.h"
#include "controller/selling/selling_controller.h"
#include "controller/tienda_controller.h"
#include "invoice/document_issuer.h"
#include "invoice/nota_credito_limites.h"
#include "pages/components/button.h"
#include "pages/components/dialog.h"
#include "pages/components/icons.h"
#include "pages/components/palette.h"
#include "pages/components/snack_bar.h"
#include "pages/components/toast.h"
#include "pages/components/tone.h"
#include "pages/documentos/venta_search.h"
#include "service/backend/service_locator.h"
#include "service/database/usuario_activo.h"
#include "service/storage/sqlite_contains.h"
#include "utils/constant.h"
#include "utils/logger.h"

namespace {

// Put before the texts of failures shown in the snack bar, both from the check ahead of the
// question and from the issuing itself.
const QString kErrorProceso = QStringLiteral("Error al procesar la nota de credito: ");

// A tax rate as a fraction, 0.07 for 7%, with the caption shown in the row's combo box.
struct Tasa {
    double valor;
    const char* texto;
};
// The rates a row can display. A line whose rate is not here is still credited at its own rate;
// its combo box is just left blank.
constexpr Tasa kTasas[] = {{0.0, "0%"}, {0.07, "7%"}, {0.1, "10%"}, {0.15, "15%"}};

QLabel* tituloSeccion(const QString& texto) {
    auto* label = new QLabel(texto);
    label->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    return label;
}

// A row with the label in bold in a column 120 wide and the value beside it.
QWidget* kv(const QString& label, const QString& value, const QString& name) {
    // Created without a parent: the layout it is added to adopts it. The last argument only forms
    // the value's object name, so "numero" gives "kv:numero".
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* l = new QLabel(label);
    l->setStyleSheet(QStringLiteral("font-weight: 700;"));
    l->setFixedWidth(120);
    layout->addWidget(l);
    auto* v = new QLabel(value);
    v->setObjectName(QStringLiteral("kv:") + name);
    // Client names and numbers are data, so markup characters in them are displayed and not
    // interpreted.
    v->setTextFormat(Qt::PlainText);
    v->setWordWrap(true);
    layout->addWidget(v, 1);
    return row;
}

// A line's product, as the credit-note bounds tell products apart.
bool mismoProducto(const ProductItemModel& a, const ProductItemModel& b) {
    // One id is enough to make ids decide: id 5 against no id is a different product even if the
    // codes are equal. Codes count only when neither line has an id, and two lines with neither id
    // nor code then pass as the same.
    if (a.id || b.id) return a.id == b.id;
    return a.codigoPrincipal == b.codigoPrincipal;
}

}  // namespace

// Takes over the sale and the client's name and builds all widgets once. The invoice's lines are
// not read here but on the first show, so what is built at this point is an empty frame for them.
AnulacionDetallePage::AnulacionDetallePage(VentaModel referenciada, QString clienteNombre, QWidget* parent)
    : QWidget(parent), _referenciada(std::move(referenciada)), _clienteNombre(std::move(clienteNombre)) {
    setObjectName(QStringLiteral("AnulacionDetallePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The app bar, with its back arrow.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 8, 8);
    auto* atras = new QToolButton(bar);
    atras->setObjectName(QStringLiteral("atras"));
    setIcon(atras, QStringLiteral("back"));
    atras->setToolTip(QStringLiteral("Volver"));
    connect(atras, &QToolButton::clicked, this, &AnulacionDetallePage::cerrar);
    barLayout->addWidget(atras);
    auto* titulo = new QLabel(QStringLiteral("Nota de crédito referenciada"), bar);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 17px;"));
    barLayout->addWidget(titulo, 1);
    outer->addWidget(bar);

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->addWidget(buildHeader());
    layout->addWidget(buildSearchBar());
    layout->addWidget(tituloSeccion(QStringLiteral("Detalle de ítems para la nota")));

    _lineasStack = new QStackedWidget(body);
    _lineasStack->setObjectName(QStringLiteral("lineas"));
    auto* progreso = new QProgressBar();
    progreso->setObjectName(QStringLiteral("cargandoLineas"));
    // A minimum and maximum of 0 make the bar a busy indicator, as the length of the read is not
    // known.
    progreso->setRange(0, 0);
    progreso->setTextVisible(false);
    progreso->setMaximumWidth(160);
    auto* progresoHolder = new QWidget();
    auto* progresoLayout = new QHBoxLayout(progresoHolder);
    progresoLayout->addWidget(progreso, 0, Qt::AlignCenter);
    // The order in which the three pages are added fixes their indices, and refrescarImportes()
    // selects them by number: 0 loading, 1 no lines, 2 the rows.
    _lineasStack->addWidget(progresoHolder);  // 0: loading
    _sinLineas = new QLabel(QStringLiteral("No hay ítems en esta factura."));
    _sinLineas->setObjectName(QStringLiteral("sinLineas"));
    _sinLineas->setAlignment(Qt::AlignCenter);
    _lineasStack->addWidget(_sinLineas);  // 1: no lines
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("lineasScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _filasHolder = new QWidget();
    _filasLayout = new QVBoxLayout(_filasHolder);
    _filasLayout->setContentsMargins(0, 0, 0, 0);
    _filasLayout->setSpacing(0);
    // The stretch keeps a few rows at the top. It must remain the last item, because
    // buildItemsList() inserts each row just before it.
    _filasLayout->addStretch(1);
    scroll->setWidget(_filasHolder);
    _lineasStack->addWidget(scroll);  // 2: the lines
    layout->addWidget(_lineasStack, 1);

    _subtotal = new QLabel(body);
    _subtotal->setObjectName(QStringLiteral("subtotal"));
    _subtotal->setAlignment(Qt::AlignRight);
    _itbms = new QLabel(body);
    _itbms->setObjectName(QStringLiteral("itbms"));
    _itbms->setAlignment(Qt::AlignRight);
    _total = new QLabel(body);
    _total->setObjectName(QStringLiteral("total"));
    _total->setAlignment(Qt::AlignRight);
    _total->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 17px;"));
    layout->addWidget(_subtotal);
    layout->addWidget(_itbms);
    layout->addWidget(_total);

    auto* botones = new QHBoxLayout();
    _volver = makeButton(QStringLiteral("Volver"), ButtonVariant::outline, body, QStringLiteral("volver"));
    setIcon(_volver, QStringLiteral("back"));
    // The same slot as the arrow in the bar, so both ways out are barred while a note is being
    // sent.
    connect(_volver, &QPushButton::clicked, this, &AnulacionDetallePage::cerrar);
    _continuar =
        makeButton(QStringLiteral("Continuar"), ButtonVariant::primary, body, QStringLiteral("continuar"));
    setIcon(_continuar, QStringLiteral("check"));
    connect(_continuar, &QPushButton::clicked, this, &AnulacionDetallePage::onContinuar);
    botones->addWidget(_volver, 1);
    botones->addWidget(_continuar, 1);
    layout->addLayout(botones);
    outer->addWidget(body, 1);

    // Gives the three totals their first text and picks the stack's page before the invoice has
    // been read.
    refrescarImportes();
}

AnulacionDetallePage::~AnulacionDetallePage() = default;

// Shows the sale as it was handed to the page. These values are not refreshed after the read, and
// "Total original" stays the invoice's amount however the note's lines change.
QWidget* AnulacionDetallePage::buildHeader() {
    auto* header = new QWidget();
    header->setObjectName(QStringLiteral("datosFactura"));
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(tituloSeccion(QStringLiteral("Datos de la factura")));
    layout->addWidget(
        kv(QStringLiteral("N.º Factura"), VentaSearch::numero(_referenciada), QStringLiteral("numero")));
    layout->addWidget(kv(QStringLiteral("Cliente"), _clienteNombre, QStringLiteral("cliente")));
    layout->addWidget(kv(QStringLiteral("Fecha"), VentaSearch::fecha(_referenciada.fechaCreacion),
                         QStringLiteral("fecha")));
    layout->addWidget(kv(QStringLiteral("Total original"), currency().format(_referenciada.precioTotal),
                         QStringLiteral("totalOriginal")));
    return header;
}

// Builds the field and, beneath it, the list of proposals, which takes up room only while there is
// something to propose.
QWidget* AnulacionDetallePage::buildSearchBar() {
    auto* bar = new QWidget();
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(tituloSeccion(QStringLiteral("Agregar productos")));
    _buscar = new QLineEdit(bar);
    _buscar->setObjectName(QStringLiteral("buscarProducto"));
    _buscar->setPlaceholderText(QStringLiteral("Buscar en la factura por nombre o código"));
    _buscar->setClearButtonEnabled(true);
    addFieldIcon(_buscar, QStringLiteral("search"), QLineEdit::LeadingPosition);
    // textEdited comes from typing alone. elegirPropuesta() can therefore write the chosen
    // description into the field without starting a new search that would open the list again.
    connect(_buscar, &QLineEdit::textEdited, this, &AnulacionDetallePage::buscarProductos);
    // The clear button empties the field without an edit of its own.
    connect(_buscar, &QLineEdit::textChanged, this, [this](const QString& texto) {
        // Only the empty text is handled here, which closes the list; other changes made by code
        // must not search. Deleting the last character by hand gets here as well and gives the
        // same empty result twice.
        if (texto.isEmpty()) buscarProductos(texto);
    });
    layout->addWidget(_buscar);
    _propuestasLista = new QListWidget(bar);
    _propuestasLista->setObjectName(QStringLiteral("propuestas"));
    _propuestasLista->setMaximumHeight(250);
    _propuestasLista->hide();
    connect(_propuestasLista, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { elegirPropuesta(_propuestasLista->row(item)); });
    layout->addWidget(_propuestasLista);
    return bar;
}

void AnulacionDetallePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget is shown again after being hidden or covered by another page. Reading a second time
    // would replace the lines the user has already edited, so the flag is set before the read even
    // starts.
    if (_leida) return;
    _leida = true;
    // The invoice is read again as stored; a sale without an id (never stored) has no lines to credit.
    if (_referenciada.id) _cargar(QPointer<AnulacionDetallePage>(this), *_referenciada.id);
}

// Static, because the page can be closed while storage is read; it reaches the page only through
// the pointer it tests afterwards.
QCoro::Task<void> AnulacionDetallePage::_cargar(QPointer<AnulacionDetallePage> page, int64_t id) {
    // One read on the storage thread: the invoice as stored and what was credited of each line.
    std::optional<Acreditado> guardada;
    try {
        QCoro::Task<std::optional<Acreditado>> leyendo = acreditado(id);
        guardada = co_await std::move(leyendo);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo leer la factura de la nota de credito"), errorText(e));
    }
    if (!page || !guardada) co_return;
    // Must come before the move two statements below, which empties the variable. The note starts
    // with everything still to be credited; _restantes keeps that state unchanged, so a line
    // removed from the note can be found and added again.
    page->_restantes = lineasRestantes(*guardada);
    page->_lineas = page->_restantes;
    page->_acreditado = std::move(guardada);
    // Cleared before publicar(), because refrescarImportes() shows the loading page for as long as
    // it is set.
    page->_cargando = false;
    page->buildItemsList();
    page->publicar();
}

// The lines as the note will carry them: the user's quantities, with amounts fitted to what was
// already credited. Before the invoice is read there is nothing to fit to and they are returned as
// they are. refrescarImportes() pairs the result with _lineas by position.
std::vector<ProductItemModel> AnulacionDetallePage::lineasEmitidas() const {
    if (!_acreditado) return _lineas;
    return lineasAjustadas(*_acreditado, _lineas);
}

// Like the two sums after it, worked out from the adjusted lines at each call and not stored, so a
// total cannot lag behind an edit, and the footer counts the same amounts as the rows.
double AnulacionDetallePage::calcularSubtotal() const {
    return totalesNota(lineasEmitidas()).neto;
}

double AnulacionDetallePage::calcularItbms() const {
    return totalesNota(lineasEmitidas()).itbms;
}

double AnulacionDetallePage::calcularTotal() const {
    return totalesNota(lineasEmitidas()).total();
}

void AnulacionDetallePage::buildItemsList() {
    // Deleting a row's widget also removes it from the layout and takes its child widgets along.
    // This is immediate, so it must not be called from a signal of a widget inside a row.
    for (Fila& fila : _filas) delete fila.widget;
    _filas.clear();
    for (int i = 0; i < int(_lineas.size()); ++i) {
        const ProductItemModel& linea = _lineas[size_t(i)];
        Fila fila;
        fila.widget = new QWidget(_filasHolder);
        fila.widget->setObjectName(QStringLiteral("linea:%1").arg(i));
        auto* columna = new QVBoxLayout(fila.widget);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(0);
        // The divider belongs to the row beneath it, so the first row has none and no stray line
        // is left when the rows are rebuilt.
        if (i > 0) {
            auto* divisor = new QFrame(fila.widget);
            divisor->setFrameShape(QFrame::HLine);
            divisor->setStyleSheet(QStringLiteral("color: %1;").arg(swatch(Swatch::border).name()));
            columna->addWidget(divisor);
        }
        auto* row = new QHBoxLayout();
        row->setContentsMargins(0, 6, 0, 6);
        columna->addLayout(row);
        auto* eliminar = new QToolButton(fila.widget);
        eliminar->setObjectName(QStringLiteral("eliminar"));
        setIcon(eliminar, QStringLiteral("delete"));
        eliminar->setToolTip(QStringLiteral("Eliminar"));
        eliminar->setStyleSheet(toneTextStyle(Tone::error));
        connect(eliminar, &QToolButton::clicked, this, [this, i] { pedirEliminar(i); });
        row->addWidget(eliminar);

        auto* textos = new QVBoxLayout();
        auto* descripcion = new QLabel(fila.widget);
        descripcion->setObjectName(QStringLiteral("descripcion"));
        descripcion->setTextFormat(Qt::PlainText);
        const QString texto = linea.descripcion.value_or(QString());
        // Cut to 320 pixels by the label's own font metrics, so a long description does not push
        // the amounts aside; the tooltip carries the whole text.
        descripcion->setText(descripcion->fontMetrics().elidedText(texto, Qt::ElideRight, 320));
        descripcion->setToolTip(texto);
        textos->addWidget(descripcion);
        fila.precio = new QLabel(fila.widget);
        fila.precio->setObjectName(QStringLiteral("precio"));
        textos->addWidget(fila.precio);
        fila.montos = new QLabel(fila.widget);
        fila.montos->setObjectName(QStringLiteral("montos"));
        fila.montos->setStyleSheet(
            QStringLiteral("font-size: 11px; color: %1;").arg(swatch(Swatch::subtleText).name()));
        textos->addWidget(fila.montos);
        row->addLayout(textos, 1);

        auto* bloque = new QWidget(fila.widget);
        bloque->setFixedWidth(220);
        auto* bloqueLayout = new QHBoxLayout(bloque);
        bloqueLayout->setContentsMargins(0, 0, 0, 0);
        fila.tasa = new QComboBox(bloque);
        fila.tasa->setObjectName(QStringLiteral("tasa"));
        // Stays -1 when the line's rate matches none of the table, and the combo box then has no
        // selection instead of a wrong one.
        int elegida = -1;
        for (int t = 0; t < int(std::size(kTasas)); ++t) {
            fila.tasa->addItem(QString::fromLatin1(kTasas[t].texto), kTasas[t].valor);
            // Rates are doubles, so they are compared within a small margin rather than for
            // equality. A line without a rate counts as 0 and selects "0%".
            if (std::fabs(linea.itbms.value_or(0.0) - kTasas[t].valor) < 1e-9) elegida = t;
        }
        fila.tasa->setCurrentIndex(elegida);
        // The tax credited is the tax charged: the line keeps its invoice line's rate.
        fila.tasa->setEnabled(false);
        fila.tasa->setToolTip(QStringLiteral("La nota acredita a la tasa de ITBMS de la factura."));
        bloqueLayout->addWidget(fila.tasa);
        // A line without a quantity is shown as 1, the same default refrescarImportes() uses when
        // it compares field and line.
        fila.cantidad = new QLineEdit(QString::number(linea.cantidad.value_or(1)), bloque);
        fila.cantidad->setObjectName(QStringLiteral("cantidad"));
        fila.cantidad->setAlignment(Qt::AlignCenter);
        fila.cantidad->setFixedWidth(56);
        // Merely a hint to on-screen keyboards. It does not stop other characters, so
        // cambiarCantidad() has to judge the text itself.
        fila.cantidad->setInputMethodHints(Qt::ImhDigitsOnly);
        // Bound to typing only: when refrescarImportes() corrects the field by code, no new change
        // of quantity is set off.
        connect(fila.cantidad, &QLineEdit::textEdited, this,
                [this, i](const QString& texto) { cambiarCantidad(i, texto); });
        bloqueLayout->addWidget(fila.cantidad);
        fila.total = new QLabel(bloque);
        fila.total->setObjectName(QStringLiteral("totalLinea"));
        fila.total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bloqueLayout->addWidget(fila.total, 1);
        row->addWidget(bloque);

        // Position count - 1 is just before the closing stretch. With two rows present the count
        // is 3, and the new row goes in at 2, after them.
        _filasLayout->insertWidget(_filasLayout->count() - 1, fila.widget);
        _filas.push_back(fila);
    }
}

// Brings what is displayed into line with _lineas without creating or deleting rows, so it can run
// while the user types in one of them.
void AnulacionDetallePage::refrescarImportes() {
    // The amounts shown are those issued: the last units of a line take what it has left.
    const std::vector<ProductItemModel> emitidas = lineasEmitidas();
    // Bounded by all three lists, since row, line and adjusted line are matched by position alone.
    for (size_t i = 0; i < _filas.size() && i < _lineas.size() && i < emitidas.size(); ++i) {
        const ProductItemModel& linea = _lineas[i];
        const TotalesLinea t = totalesLineaNota(emitidas[i]);
        Fila& fila = _filas[i];
        // The unit price is the line's own while the amounts beside it come from the adjusted
        // line, so quantity times price need not give the subtotal shown.
        fila.precio->setText(QStringLiteral("P.U: ") + currency().format(linea.precioUnitario.value_or(0.0)));
        fila.montos->setText(QStringLiteral("Subt.: ") + currency().format(t.neto) +
                             QStringLiteral("   Imp.: ") + currency().format(t.itbms));
        fila.total->setText(currency().format(t.total));
        // The field follows the quantity; text that is no valid quantity stays as typed.
        bool ok = false;
        // An emptied field does not convert and is left alone, so the user can clear it and type a
        // new number. If it holds 5 while the line says 2, it is set to 2; if both say 2 it is not
        // rewritten, which would move the cursor.
        const qlonglong escrita = fila.cantidad->text().trimmed().toLongLong(&ok);
        if (ok && escrita > 0 && escrita != linea.cantidad.value_or(1))
            fila.cantidad->setText(QString::number(linea.cantidad.value_or(1)));
    }
    // Loading goes before the count: until the read is done, an empty list does not yet mean that
    // the invoice has no lines.
    if (_cargando)
        _lineasStack->setCurrentIndex(0);
    else
        _lineasStack->setCurrentIndex(_lineas.empty() ? 1 : 2);
    _subtotal->setText(QStringLiteral("Subtotal: ") + currency().format(calcularSubtotal()));
    _itbms->setText(QStringLiteral("ITBMS: ") + currency().format(calcularItbms()));
    _total->setText(QStringLiteral("Total para anulación: ") + currency().format(calcularTotal()));
}

// The common end of a change to the lines. The labels are refreshed before the signal, so whoever
// listens finds the new amounts in place.
void AnulacionDetallePage::publicar() {
    refrescarImportes();
    emit lineasChanged();
}

// Takes a quantity as it is typed. No upper limit is applied here: a quantity beyond what is left
// comes to light in the check that "Continuar" starts.
void AnulacionDetallePage::cambiarCantidad(int posicion, const QString& texto) {
    if (posicion < 0 || posicion >= int(_lineas.size())) return;
    bool ok = false;
    // "3" and " 3 " give 3. An empty text, "2.5" or "abc" does not convert, and 0 or -2 converts
    // but is turned away below.
    const qlonglong cantidad = texto.trimmed().toLongLong(&ok);
    // Anything but a whole number above 0 leaves the quantity as it was.
    if (!ok || cantidad <= 0) return;
    _lineas[size_t(posicion)].cantidad = cantidad;
    // The rows are not rebuilt: that would delete the field whose signal is being handled at this
    // moment.
    publicar();
}

void AnulacionDetallePage::pedirEliminar(int posicion) {
    _eliminar(QPointer<AnulacionDetallePage>(this), posicion);
}

// Asks first, then removes. The position was fixed when the button was pressed, so it is judged
// again after the answer.
QCoro::Task<void> AnulacionDetallePage::_eliminar(QPointer<AnulacionDetallePage> page, int posicion) {
    const QStringList botones{QStringLiteral("Cancelar"), QStringLiteral("Eliminar")};
    const QString respuesta = co_await Dialog::ask(
        page, QStringLiteral("¿Eliminar este ítem de la nota?"),
        QStringLiteral("Esta acción solo afecta a la nota, no a la factura original."), botones);
    // Only the exact caption of the second button goes on; any other answer leaves the note
    // untouched.
    if (!page || respuesta != QStringLiteral("Eliminar")) co_return;
    // While the question was open the note may have gone into sending or the list may have become
    // shorter; a position out of range would erase past the end.
    if (page->_procesando || posicion < 0 || posicion >= int(page->_lineas.size())) co_return;
    std::vector<ProductItemModel> copia = page->_lineas;
    copia.erase(copia.begin() + posicion);
    page->_lineas = std::move(copia);
    page->buildItemsList();
    page->publicar();
}

// Searches what was left to credit when the invoice was read, not the note's present lines, so
// products removed from the note are found too. Text and fields pass through the same folding,
// without which the comparison would not be like with like.
void AnulacionDetallePage::buscarProductos(const QString& texto) {
    const QString buscado = foldedForSearch(texto.trimmed());
    std::vector<ProductItemModel> coinciden;
    // Any string contains the empty one, so without this test a blank field would propose every
    // line of the invoice.
    if (!buscado.isEmpty()) {
        for (const ProductItemModel& linea : _restantes) {
            if (foldedForSearch(linea.descripcion.value_or(QString())).contains(buscado) ||
                foldedForSearch(linea.codigoPrincipal.value_or(QString())).contains(buscado))
                coinciden.push_back(linea);
        }
    }
    mostrarPropuestas(std::move(coinciden));
}

// Replaces proposals and list together. Row n of the list stands for _propuestas[n], and
// elegirPropuesta() depends on that correspondence.
void AnulacionDetallePage::mostrarPropuestas(std::vector<ProductItemModel> lineas) {
    _propuestas = std::move(lineas);
    _propuestasLista->clear();
    for (const ProductItemModel& p : _propuestas) {
        // Given the list as parent, the item appends itself to it; no separate call to add it is
        // needed.
        auto* item = new QListWidgetItem(_propuestasLista);
        auto* fila = new QWidget();
        fila->setObjectName(QStringLiteral("propuesta:") + p.codigoPrincipal.value_or(QString()));
        auto* layout = new QHBoxLayout(fila);
        layout->setContentsMargins(6, 2, 6, 2);
        // What is left of the line to credit.
        auto* queda = new QLabel(QString::number(p.cantidad.value_or(0)), fila);
        queda->setObjectName(QStringLiteral("queda"));
        queda->setToolTip(QStringLiteral("Por acreditar"));
        queda->setAlignment(Qt::AlignCenter);
        queda->setFixedSize(32, 32);
        queda->setStyleSheet(QStringLiteral("border-radius: 16px; color: %1; background: %2;")
                                 .arg(swatchCss(Swatch::onFill), swatch(Swatch::subtleText).name()));
        layout->addWidget(queda);
        auto* textos = new QVBoxLayout();
        auto* descripcion = new QLabel(p.descripcion.value_or(QString()), fila);
        descripcion->setTextFormat(Qt::PlainText);
        textos->addWidget(descripcion);
        auto* precio = new QLabel(currency().format(p.precioUnitario.value_or(0.0)) + QStringLiteral("  ") +
                                      p.codigoPrincipal.value_or(QString()),
                                  fila);
        precio->setTextFormat(Qt::PlainText);
        precio->setStyleSheet(mutedTextStyle());
        textos->addWidget(precio);
        layout->addLayout(textos, 1);
        // The item has no text of its own, so its height must be taken from the widget laid over
        // it, or the row would be too low for two lines of text.
        item->setSizeHint(fila->sizeHint());
        _propuestasLista->setItemWidget(item, fila);
    }
    // An empty result hides the list rather than leaving a blank box. The signal is sent in either
    // case, also after a search without a match.
    _propuestasLista->setVisible(!_propuestas.empty());
    emit proposalsShown();
}

void AnulacionDetallePage::elegirPropuesta(int indice) {
    if (indice < 0 || indice >= int(_propuestas.size())) return;
    // A copy, not a reference: if the description is empty, writing it to the field below can run
    // an empty search, which replaces _propuestas while this line is still in use.
    const ProductItemModel linea = _propuestas[size_t(indice)];
    // When the line is not accepted, the field and the list stay as they are, and the user can
    // choose another.
    if (!agregarLinea(linea)) return;
    _buscar->setText(linea.descripcion.value_or(QString()));
    _propuestasLista->hide();
}

// Adds one unit of a product of the invoice to the note. Returns false, with the lines unchanged,
// while loading or sending, or when nothing in _restantes matches.
bool AnulacionDetallePage::agregarLinea(const ProductItemModel& restante) {
    if (_cargando || _procesando) return false;
    const auto deLaFactura =
        std::find_if(_restantes.begin(), _restantes.end(), [&](const ProductItemModel& l) {
            // Product alone is not enough: an invoice can carry the same product at two prices or
            // rates, and the note must credit the one that was chosen.
            return mismoProducto(l, restante) && l.precioUnitario == restante.precioUnitario &&
                   l.itbms == restante.itbms;
        });
    if (deLaFactura == _restantes.end()) {
        SnackBar::show(
            this, Tone::error,
            QStringLiteral("«%1» no queda por acreditar en la factura %2.")
                .arg(restante.descripcion.value_or(QString()), VentaSearch::numero(_referenciada)));
        return false;
    }
    // A product already among the lines gets a line of its own; lines are never merged.
    ProductItemModel linea = *deLaFactura;
    // Starts at one unit however many are left, and the user raises it in the new row. The other
    // values come from the invoice's line, not from the argument.
    linea.cantidad = 1;
    std::vector<ProductItemModel> copia = _lineas;
    copia.push_back(std::move(linea));
    _lineas = std::move(copia);
    buildItemsList();
    publicar();
    return true;
}

// Sets the flag and the look of the buttons together. The flag does more than the disabled
// buttons: it also holds back the bar's arrow, the addition of lines and a removal whose question
// was still open.
void AnulacionDetallePage::setProcesando(bool procesando) {
    _procesando = procesando;
    _volver->setEnabled(!procesando);
    _continuar->setEnabled(!procesando);
    _continuar->setText(procesando ? QStringLiteral("Procesando...") : QStringLiteral("Continuar"));
    setIcon(_continuar, procesando ? QStringLiteral("refresh") : QStringLiteral("check"));
}

// The page does not remove itself; it announces that it wants to close and leaves the rest to its
// owner. Nothing is announced during sending.
void AnulacionDetallePage::cerrar() {
    if (_procesando) return;
    emit closed();
}

// Starts an attempt unless one is under way. An empty note is turned down at once, and
// attemptFinished is sent there too, as that attempt has ended.
void AnulacionDetallePage::onContinuar() {
    if (_procesando) return;
    if (_lineas.empty()) {
        SnackBar::show(this, Tone::error, QStringLiteral("Debe haber al menos un ítem."));
        emit attemptFinished();
        return;
    }
    // Covers the time before sending, when the check runs or the question is open. _procesando is
    // not yet set then, and a second press would bring up a second question.
    if (_confirmando) return;
    _confirmar(QPointer<AnulacionDetallePage>(this));
}

namespace {

// Why the note would be refused before anything is sent, as the issuer says it: no active user, or
// the invoice as stored now (cancelled, its cancellation awaiting confirmation, ...) or the lines
// beyond what is left of it. None when it can go ahead.
void avisarUsuarioRequerido(QWidget* page) {
    // Shared by the check before the question and by the result of the issuing, as the user may
    // cease to be active between the two.
    Toast::show(page, ToastKind::error, QStringLiteral("Usuario requerido"),
                QStringLiteral("Inicie sesión con un usuario activo para emitir notas de crédito."));
}

// The reason for a refusal. With sinUsuario set the text is left empty, and the caller shows the
// fixed message about signing in instead.
struct RehusoNota {
    bool sinUsuario = false;
    QString texto;
};

// Returns a reason or nothing, and turns exceptions into reasons. Its arguments are copies,
// because the page they come from may be closed during the waits.
QCoro::Task<std::optional<RehusoNota>> rehusoDeLaNota(std::optional<UsuarioModel> usuario,
                                                      std::vector<ProductItemModel> lineas,
                                                      VentaModel referenciada) {
    try {
        QCoro::Task<std::optional<UsuarioModel>> leyendo = usuarioActivo(std::move(usuario));
        // The user is checked before the lines, so without an active one no other cause is looked
        // for or mentioned.
        if (!co_await std::move(leyendo)) co_return RehusoNota{true, {}};
        VentaModel nota;
        nota.items = std::move(lineas);
        QCoro::Task<NotaComprobada> comprobando =
            comprobarNotaCredito(std::move(nota), std::move(referenciada));
        // The checked note is not kept. What counts is whether the call throws: coming back
        // normally means there is no objection.
        co_await std::move(comprobando);
    } catch (const std::exception& e) {
        // Whatever is thrown here ends as a refusal, be it a rule broken or a failed read, so no
        // note is offered for issuing that could not be checked.
        co_return RehusoNota{false, errorText(e)};
    }
    co_return std::nullopt;
}

}  // namespace

// A note cannot be undone: it is issued only once the user confirmed it. What would refuse it is
// said first, without asking; the issuer checks it all again, under its turn, when it sends.
QCoro::Task<void> AnulacionDetallePage::_confirmar(QPointer<AnulacionDetallePage> page) {
    // Set before the first wait. From here each way out has to clear it, or "Continuar" would not
    // respond again while the page lives.
    page->_confirmando = true;
    QCoro::Task<std::optional<RehusoNota>> comprobando =
        rehusoDeLaNota(serviceLocator().get<SellingController>().usuarioSeleccionado.value(), page->_lineas,
                       page->_referenciada);
    const std::optional<RehusoNota> rehuso = co_await std::move(comprobando);
    if (!page) co_return;
    if (rehuso) {
        // Cleared before the message and the signal, so the user can correct the lines and press
        // again at once.
        page->_confirmando = false;
        if (rehuso->sinUsuario)
            avisarUsuarioRequerido(page);
        else
            SnackBar::show(page, Tone::error, kErrorProceso + rehuso->texto);
        emit page->attemptFinished();
        co_return;
    }
    // All three values go in through a single call to arg(), so a client name that itself contains
    // "%1" is not replaced in turn. The placeholders are numbered by argument and not by place:
    // amount, invoice number, client.
    const QString texto =
        QStringLiteral(
            "Se emitirá a la factura %2 de %3 una nota de crédito de %1. Una vez emitida no se "
            "puede deshacer.")
            .arg(currency().format(page->calcularTotal()), VentaSearch::numero(page->_referenciada),
                 page->_clienteNombre);
    const QStringList botones{QStringLiteral("Cancelar"), QStringLiteral("Emitir")};
    const QString respuesta =
        co_await Dialog::ask(page, QStringLiteral("¿Emitir la nota de crédito?"), texto, botones);
    if (!page) co_return;
    page->_confirmando = false;
    // Looks at the page again after the question and not just at the answer: the note may have
    // been emptied or have gone into sending meanwhile.
    if (respuesta != QStringLiteral("Emitir") || page->_procesando || page->_lineas.empty()) {
        emit page->attemptFinished();
        co_return;
    }
    // Set before _emitir() is started, so there is no moment between the question and the sending
    // in which another attempt could begin.
    page->setProcesando(true);
    // Sends copies of lines and invoice, so the note goes out complete and unchanged even if the
    // page is destroyed on the way.
    page->_emitir(page, page->_lineas, page->_referenciada);
}

// Issues the note, records the outcome and decides whether the editor stays open. It closes when a
// number was used up or the note was stored, since trying again could then credit the same thing
// twice; otherwise the lines remain for another try.
QCoro::Task<void> AnulacionDetallePage::_emitir(QPointer<AnulacionDetallePage> page,
                                                std::vector<ProductItemModel> lineas,
                                                VentaModel referenciada) {
    using R = DocumentIssuer::Resultado;
    DocumentIssuer::NotaCredito nota;
    nota.referenciada = std::move(referenciada);
    nota.lineas = std::move(lineas);
    nota.usuario = serviceLocator().get<SellingController>().usuarioSeleccionado.value();
    nota.tiendaCambiada = refrescarTienda;
    QCoro::Task<DocumentIssuer::ResultadoEmision> emitiendo =
        DocumentIssuer::emitirNotaCredito(std::move(nota));
    const DocumentIssuer::ResultadoEmision r = co_await std::move(emitiendo);
    // Before the test of the page: an issued note is recorded even when nobody is left to see the
    // message.
    registrarEmision(QStringLiteral("Nota de crédito"), r);
    if (!page) co_return;
    page->setProcesando(false);
    // Answered first, with the same message as in the check before the question, and the editor
    // stays open.
    if (r.resultado == R::sinUsuario) {
        avisarUsuarioRequerido(page);
        emit page->attemptFinished();
        co_return;
    }
    // Goes before the switch, so a used number decides whatever the result says.
    if (r.numeroConsumido) {
        // The number is the service's as far as anyone knows: the editor closes, so a second press
        // cannot issue a second note; what to check is named with the number.
        Toast::show(page, ToastKind::error, QStringLiteral("Nota de crédito %1 por verificar").arg(r.numero),
                    r.texto);
        emit page->attemptFinished();
        emit page->closed();
        co_return;
    }
    switch (r.resultado) {
        case R::porVerificar:
            // Stored without its CUFE: the editor closes, as for any stored note, and says what to
            // check instead of claiming a normal authorisation.
            Toast::show(page, ToastKind::warning,
                        QStringLiteral("Nota de crédito %1 por verificar").arg(r.numero), r.texto);
            emit page->attemptFinished();
            emit page->closed();
            co_return;
        // Nothing was issued under this number. The text holds the next one, so with 120 taken and
        // the text "121" the message names both, and the user may press again.
        case R::numeroUsado:
            SnackBar::show(page, Tone::error,
                           QStringLiteral("El número %1 ya estaba usado en el servicio; el secuencial pasó a "
                                          "%2. Presione Continuar de nuevo.")
                               .arg(r.numero, r.texto));
            break;
        case R::autorizada:
        case R::autorizadaIlegible:
            // Authorised is not enough to close as a success: it must also be stored. If it is
            // not, control falls through to the error message below.
            if (r.almacenado()) {
                Toast::show(page, ToastKind::success,
                            QStringLiteral("Nota de crédito generada correctamente."),
                            QStringLiteral("Nota de crédito ") + r.numero);
                // The note is stored: the editor closes even when only its PDF failed, so the same
                // note is not issued twice.
                if (!r.falloPdf.isEmpty()) SnackBar::show(page, Tone::error, kErrorProceso + r.falloPdf);
                emit page->attemptFinished();
                emit page->closed();
                co_return;
            }
            [[fallthrough]];
        case R::rechazada:
        case R::errorConexion:
        case R::respuestaInvalida:
        case R::errorEstado:
            // Uses the error text the failure carries, where there is one, and a general one
            // otherwise.
            Toast::show(
                page, ToastKind::error, QStringLiteral("Error al autorizar la Nota De Crédito"),
                r.fallo && r.fallo->error() ? *r.fallo->error() : QStringLiteral("Error desconocido."));
            break;
        // The remaining results are named one by one instead of under a default, so a compiler
        // that checks enum switches can point out a newly added value. All show the text that came
        // with the result.
        case R::enCurso:
        case R::sinLineas:
        case R::nombreRequerido:
        case R::sinUsuario:
        case R::sinTipoPago:
        case R::sinRespuesta:
        case R::porConfirmar:  // its number consumed: closed above
        case R::yaEmitida:
        case R::error:
        case R::fueraDeLinea:
        case R::fueraDeLineaRehusada:
        case R::firmaFallida:
            SnackBar::show(page, Tone::error, kErrorProceso + r.texto);
            break;
    }
    // Reached by the results that end in break: the attempt is over, but the editor stays open
    // with its lines. The branches that close it have sent this signal themselves, before closed.
    emit page->attemptFinished();
}
