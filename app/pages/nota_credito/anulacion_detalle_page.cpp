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

#include "controller/credit_note_issue.h"
#include "controller/selling/selling_controller.h"
#include "pages/components/aviso_mostrado.h"
#include "pages/components/button.h"
#include "pages/components/dialog.h"
#include "pages/components/icons.h"
#include "pages/components/palette.h"
#include "pages/components/snack_bar.h"
#include "pages/components/tone.h"
#include "pages/documentos/venta_search.h"
#include "utils/constant.h"
#include "utils/logger.h"

namespace {

struct Tasa {
    double valor;
    const char* texto;
};
constexpr Tasa kTasas[] = {{0.0, "0%"}, {0.07, "7%"}, {0.1, "10%"}, {0.15, "15%"}};

QLabel* tituloSeccion(const QString& texto) {
    auto* label = new QLabel(texto);
    label->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    return label;
}

// A row with the label in bold in a column 120 wide and the value beside it.
QWidget* kv(const QString& label, const QString& value, const QString& name) {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* l = new QLabel(label);
    l->setStyleSheet(QStringLiteral("font-weight: 700;"));
    l->setFixedWidth(120);
    layout->addWidget(l);
    auto* v = new QLabel(value);
    v->setObjectName(QStringLiteral("kv:") + name);
    v->setTextFormat(Qt::PlainText);
    v->setWordWrap(true);
    layout->addWidget(v, 1);
    return row;
}

// A proposal of "Agregar productos": what is left of the invoice line to credit, its name, its price
// and its code.
QWidget* propuesta(const ProductItemModel& p) {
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
    return fila;
}

}  // namespace

AnulacionDetallePage::AnulacionDetallePage(VentaModel referenciada, QString clienteNombre, QWidget* parent)
    : QWidget(parent), _referenciada(std::move(referenciada)), _clienteNombre(std::move(clienteNombre)) {
    setObjectName(QStringLiteral("AnulacionDetallePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildAppBar());

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->addWidget(buildHeader());
    layout->addWidget(buildSearchBar());
    layout->addWidget(tituloSeccion(QStringLiteral("Detalle de ítems para la nota")));
    layout->addWidget(buildLinesStack(), 1);
    buildTotals(layout);
    layout->addLayout(buildButtons(body));
    outer->addWidget(body, 1);

    refrescarImportes();
}

// The app bar, with its back arrow.
QWidget* AnulacionDetallePage::buildAppBar() {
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
    return bar;
}

// The lines' place: a progress bar while the invoice is read, a text when it has none, the lines.
QWidget* AnulacionDetallePage::buildLinesStack() {
    _lineasStack = new QStackedWidget();
    _lineasStack->setObjectName(QStringLiteral("lineas"));
    auto* progreso = new QProgressBar();
    progreso->setObjectName(QStringLiteral("cargandoLineas"));
    progreso->setRange(0, 0);
    progreso->setTextVisible(false);
    progreso->setMaximumWidth(160);
    auto* progresoHolder = new QWidget();
    auto* progresoLayout = new QHBoxLayout(progresoHolder);
    progresoLayout->addWidget(progreso, 0, Qt::AlignCenter);
    _lineasStack->addWidget(progresoHolder);  // 0: loading
    auto* sinLineas = new QLabel(QStringLiteral("No hay ítems en esta factura."));
    sinLineas->setObjectName(QStringLiteral("sinLineas"));
    sinLineas->setAlignment(Qt::AlignCenter);
    _lineasStack->addWidget(sinLineas);  // 1: no lines
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("lineasScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _filasHolder = new QWidget();
    _filasLayout = new QVBoxLayout(_filasHolder);
    _filasLayout->setContentsMargins(0, 0, 0, 0);
    _filasLayout->setSpacing(0);
    _filasLayout->addStretch(1);
    scroll->setWidget(_filasHolder);
    _lineasStack->addWidget(scroll);  // 2: the lines
    return _lineasStack;
}

void AnulacionDetallePage::buildTotals(QVBoxLayout* layout) {
    _subtotal = new QLabel();
    _subtotal->setObjectName(QStringLiteral("subtotal"));
    _subtotal->setAlignment(Qt::AlignRight);
    _itbms = new QLabel();
    _itbms->setObjectName(QStringLiteral("itbms"));
    _itbms->setAlignment(Qt::AlignRight);
    _total = new QLabel();
    _total->setObjectName(QStringLiteral("total"));
    _total->setAlignment(Qt::AlignRight);
    _total->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 17px;"));
    layout->addWidget(_subtotal);
    layout->addWidget(_itbms);
    layout->addWidget(_total);
}

QHBoxLayout* AnulacionDetallePage::buildButtons(QWidget* body) {
    auto* botones = new QHBoxLayout();
    _volver = makeButton(QStringLiteral("Volver"), ButtonVariant::outline, body, QStringLiteral("volver"));
    setIcon(_volver, QStringLiteral("back"));
    connect(_volver, &QPushButton::clicked, this, &AnulacionDetallePage::cerrar);
    _continuar =
        makeButton(QStringLiteral("Continuar"), ButtonVariant::primary, body, QStringLiteral("continuar"));
    setIcon(_continuar, QStringLiteral("check"));
    connect(_continuar, &QPushButton::clicked, this, &AnulacionDetallePage::onContinuar);
    botones->addWidget(_volver, 1);
    botones->addWidget(_continuar, 1);
    return botones;
}

AnulacionDetallePage::~AnulacionDetallePage() = default;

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
    connect(_buscar, &QLineEdit::textEdited, this, &AnulacionDetallePage::buscarProductos);
    // The clear button empties the field without an edit of its own.
    connect(_buscar, &QLineEdit::textChanged, this, [this](const QString& texto) {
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
    if (_leida) return;
    _leida = true;
    // The invoice is read again as stored; a sale without an id (never stored) has no lines to credit.
    if (_referenciada.id) _cargar(QPointer<AnulacionDetallePage>(this), *_referenciada.id);
}

QCoro::Task<void> AnulacionDetallePage::_cargar(QPointer<AnulacionDetallePage> page, int64_t id) {
    QCoro::Task<std::optional<NotaCreditoEnEdicion>> leyendo = NotaCreditoEnEdicion::leer(id);
    std::optional<NotaCreditoEnEdicion> leida = co_await std::move(leyendo);
    if (!page || !leida) co_return;
    page->_nota = std::move(*leida);
    page->buildItemsList();
    page->publicar();
}

std::vector<ProductItemModel> AnulacionDetallePage::lineasEmitidas() const {
    return _nota.lineasEmitidas();
}

double AnulacionDetallePage::calcularSubtotal() const {
    return _nota.importes().neto;
}

double AnulacionDetallePage::calcularItbms() const {
    return _nota.importes().itbms;
}

double AnulacionDetallePage::calcularTotal() const {
    return _nota.importes().total;
}

void AnulacionDetallePage::buildItemsList() {
    for (Fila& fila : _filas) delete fila.widget;
    _filas.clear();
    const std::vector<ProductItemModel>& lineas = _nota.lineas();
    for (int i = 0; i < int(lineas.size()); ++i) {
        Fila fila = buildFila(i, lineas[size_t(i)]);
        _filasLayout->insertWidget(_filasLayout->count() - 1, fila.widget);
        _filas.push_back(fila);
    }
}

// One line of the note: its delete button, its texts, the invoice line's rate, its quantity field and
// its total; the amounts are written by refrescarImportes.
AnulacionDetallePage::Fila AnulacionDetallePage::buildFila(int i, const ProductItemModel& linea) {
    Fila fila;
    fila.widget = new QWidget(_filasHolder);
    fila.widget->setObjectName(QStringLiteral("linea:%1").arg(i));
    auto* columna = new QVBoxLayout(fila.widget);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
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
    row->addLayout(textosDeFila(fila, linea), 1);
    row->addWidget(bloqueDeFila(fila, i, linea));
    return fila;
}

// The line's name, its unit price and its net and tax.
QVBoxLayout* AnulacionDetallePage::textosDeFila(Fila& fila, const ProductItemModel& linea) {
    auto* textos = new QVBoxLayout();
    auto* descripcion = new QLabel(fila.widget);
    descripcion->setObjectName(QStringLiteral("descripcion"));
    descripcion->setTextFormat(Qt::PlainText);
    const QString texto = linea.descripcion.value_or(QString());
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
    return textos;
}

// The invoice line's rate, which the line keeps, the quantity field and the line's total.
QWidget* AnulacionDetallePage::bloqueDeFila(Fila& fila, int i, const ProductItemModel& linea) {
    auto* bloque = new QWidget(fila.widget);
    bloque->setFixedWidth(220);
    auto* bloqueLayout = new QHBoxLayout(bloque);
    bloqueLayout->setContentsMargins(0, 0, 0, 0);
    fila.tasa = new QComboBox(bloque);
    fila.tasa->setObjectName(QStringLiteral("tasa"));
    int elegida = -1;
    for (int t = 0; t < int(std::size(kTasas)); ++t) {
        fila.tasa->addItem(QString::fromLatin1(kTasas[t].texto), kTasas[t].valor);
        if (std::fabs(linea.itbms.value_or(0.0) - kTasas[t].valor) < 1e-9) elegida = t;
    }
    fila.tasa->setCurrentIndex(elegida);
    // The tax credited is the tax charged: the line keeps its invoice line's rate.
    fila.tasa->setEnabled(false);
    fila.tasa->setToolTip(QStringLiteral("La nota acredita a la tasa de ITBMS de la factura."));
    bloqueLayout->addWidget(fila.tasa);
    fila.cantidad = new QLineEdit(QString::number(linea.cantidad.value_or(1)), bloque);
    fila.cantidad->setObjectName(QStringLiteral("cantidad"));
    fila.cantidad->setAlignment(Qt::AlignCenter);
    fila.cantidad->setFixedWidth(56);
    fila.cantidad->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(fila.cantidad, &QLineEdit::textEdited, this,
            [this, i](const QString& texto) { cambiarCantidad(i, texto); });
    bloqueLayout->addWidget(fila.cantidad);
    fila.total = new QLabel(bloque);
    fila.total->setObjectName(QStringLiteral("totalLinea"));
    fila.total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bloqueLayout->addWidget(fila.total, 1);
    return bloque;
}

void AnulacionDetallePage::refrescarImportes() {
    // The amounts shown are those issued: the last units of a line take what it has left.
    const std::vector<ProductItemModel>& lineas = _nota.lineas();
    const std::vector<NotaCreditoEnEdicion::Importes> importes = _nota.importesPorLinea();
    for (size_t i = 0; i < _filas.size() && i < lineas.size() && i < importes.size(); ++i) {
        const ProductItemModel& linea = lineas[i];
        const NotaCreditoEnEdicion::Importes& t = importes[i];
        Fila& fila = _filas[i];
        fila.precio->setText(QStringLiteral("P.U: ") + currency().format(linea.precioUnitario.value_or(0.0)));
        fila.montos->setText(QStringLiteral("Subt.: ") + currency().format(t.neto) +
                             QStringLiteral("   Imp.: ") + currency().format(t.itbms));
        fila.total->setText(currency().format(t.total));
        // The field follows the quantity; text that is no valid quantity stays as typed.
        bool ok = false;
        const qlonglong escrita = fila.cantidad->text().trimmed().toLongLong(&ok);
        if (ok && escrita > 0 && escrita != linea.cantidad.value_or(1))
            fila.cantidad->setText(QString::number(linea.cantidad.value_or(1)));
    }
    if (_nota.cargando())
        _lineasStack->setCurrentIndex(0);
    else
        _lineasStack->setCurrentIndex(lineas.empty() ? 1 : 2);
    const NotaCreditoEnEdicion::Importes nota = _nota.importes();
    _subtotal->setText(QStringLiteral("Subtotal: ") + currency().format(nota.neto));
    _itbms->setText(QStringLiteral("ITBMS: ") + currency().format(nota.itbms));
    _total->setText(QStringLiteral("Total para anulación: ") + currency().format(nota.total));
}

void AnulacionDetallePage::publicar() {
    refrescarImportes();
    emit lineasChanged();
}

void AnulacionDetallePage::cambiarCantidad(int posicion, const QString& texto) {
    // Anything but a whole number above 0 leaves the quantity as it was.
    if (_nota.cambiarCantidad(posicion, texto)) publicar();
}

void AnulacionDetallePage::pedirEliminar(int posicion) {
    _eliminar(QPointer<AnulacionDetallePage>(this), posicion);
}

QCoro::Task<void> AnulacionDetallePage::_eliminar(QPointer<AnulacionDetallePage> page, int posicion) {
    const QStringList botones{QStringLiteral("Cancelar"), QStringLiteral("Eliminar")};
    const QString respuesta = co_await Dialog::ask(
        page, QStringLiteral("¿Eliminar este ítem de la nota?"),
        QStringLiteral("Esta acción solo afecta a la nota, no a la factura original."), botones);
    if (!page || respuesta != QStringLiteral("Eliminar")) co_return;
    if (page->_procesando || !page->_nota.quitar(posicion)) co_return;
    page->buildItemsList();
    page->publicar();
}

void AnulacionDetallePage::buscarProductos(const QString& texto) {
    mostrarPropuestas(_nota.coincidencias(texto));
}

void AnulacionDetallePage::mostrarPropuestas(std::vector<ProductItemModel> lineas) {
    _propuestas = std::move(lineas);
    _propuestasLista->clear();
    for (const ProductItemModel& p : _propuestas) {
        auto* item = new QListWidgetItem(_propuestasLista);
        QWidget* fila = propuesta(p);
        item->setSizeHint(fila->sizeHint());
        _propuestasLista->setItemWidget(item, fila);
    }
    _propuestasLista->setVisible(!_propuestas.empty());
    emit proposalsShown();
}

void AnulacionDetallePage::elegirPropuesta(int indice) {
    if (indice < 0 || indice >= int(_propuestas.size())) return;
    const ProductItemModel linea = _propuestas[size_t(indice)];
    if (!agregarLinea(linea)) return;
    _buscar->setText(linea.descripcion.value_or(QString()));
    _propuestasLista->hide();
}

bool AnulacionDetallePage::agregarLinea(const ProductItemModel& restante) {
    if (_nota.cargando() || _procesando) return false;
    // A product already among the lines gets a line of its own; lines are never merged.
    if (!_nota.agregar(restante)) {
        SnackBar::show(
            this, Tone::error,
            QStringLiteral("«%1» no queda por acreditar en la factura %2.")
                .arg(restante.descripcion.value_or(QString()), VentaSearch::numero(_referenciada)));
        return false;
    }
    buildItemsList();
    publicar();
    return true;
}

void AnulacionDetallePage::setProcesando(bool procesando) {
    _procesando = procesando;
    _volver->setEnabled(!procesando);
    _continuar->setEnabled(!procesando);
    _continuar->setText(procesando ? QStringLiteral("Procesando...") : QStringLiteral("Continuar"));
    setIcon(_continuar, procesando ? QStringLiteral("refresh") : QStringLiteral("check"));
}

void AnulacionDetallePage::cerrar() {
    if (_procesando) return;
    emit closed();
}

void AnulacionDetallePage::onContinuar() {
    if (_procesando) return;
    if (_nota.lineas().empty()) {
        SnackBar::show(this, Tone::error, QStringLiteral("Debe haber al menos un ítem."));
        emit attemptFinished();
        return;
    }
    if (_confirmando) return;
    _confirmar(QPointer<AnulacionDetallePage>(this));
}

// A note cannot be undone: it is issued only once the user confirmed it. What would refuse it is
// said first, without asking.
QCoro::Task<void> AnulacionDetallePage::_confirmar(QPointer<AnulacionDetallePage> page) {
    page->_confirmando = true;
    QCoro::Task<std::optional<NotaCreditoTerminada>> comprobando = rehusoDeNotaCredito(
        sellingController().usuarioSeleccionado.value(), page->_nota.lineas(), page->_referenciada);
    const std::optional<NotaCreditoTerminada> rehuso = co_await std::move(comprobando);
    if (!page) co_return;
    if (rehuso) {
        page->_confirmando = false;
        page->contar(*rehuso);
        co_return;
    }
    const QString respuesta = co_await page->preguntar();
    if (!page) co_return;
    page->_confirmando = false;
    if (respuesta != QStringLiteral("Emitir") || page->_procesando || page->_nota.lineas().empty()) {
        emit page->attemptFinished();
        co_return;
    }
    page->setProcesando(true);
    page->_emitir(page, page->_nota.lineas(), page->_referenciada);
}

QCoro::Task<QString> AnulacionDetallePage::preguntar() {
    const QString texto =
        QStringLiteral(
            "Se emitirá a la factura %2 de %3 una nota de crédito de %1. Una vez emitida no se "
            "puede deshacer.")
            .arg(currency().format(calcularTotal()), VentaSearch::numero(_referenciada), _clienteNombre);
    const QStringList botones{QStringLiteral("Cancelar"), QStringLiteral("Emitir")};
    return Dialog::ask(this, QStringLiteral("¿Emitir la nota de crédito?"), texto, botones);
}

QCoro::Task<void> AnulacionDetallePage::_emitir(QPointer<AnulacionDetallePage> page,
                                                std::vector<ProductItemModel> lineas,
                                                VentaModel referenciada) {
    QCoro::Task<NotaCreditoTerminada> emitiendo = emitirNotaDeCredito(
        sellingController().usuarioSeleccionado.value(), std::move(lineas), std::move(referenciada));
    const NotaCreditoTerminada terminada = co_await std::move(emitiendo);
    if (!page) co_return;
    page->setProcesando(false);
    page->contar(terminada);
}

void AnulacionDetallePage::contar(const NotaCreditoTerminada& terminada) {
    for (const Aviso& aviso : terminada.avisos) mostrarAviso(this, aviso);
    emit attemptFinished();
    if (terminada.cierra) emit closed();
}
