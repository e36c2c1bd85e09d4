#include "pages/nota_credito/nota_credito.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/components/app_scaffold.h"
#include "pages/components/button.h"
#include "pages/components/card.h"
#include "pages/components/tone.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/nota_credito/anulacion_detalle_page.h"
#include "pages/nota_credito/nota_credito_texts.h"
#include "routes/app_router.h"
#include "service/database.h"
#include "utils/decimal_format.h"
#include "utils/logger.h"

namespace {

QWidget* centrado(QWidget* contenido) {
    auto* holder = new QWidget();
    auto* layout = new QVBoxLayout(holder);
    layout->addStretch(1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(contenido);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    return holder;
}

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

    auto* chips = new QHBoxLayout();
    _chips = new QButtonGroup(this);
    _chips->setExclusive(true);
    const std::pair<const char*, VentaSearchMode> modos[] = {{"Factura", VentaSearchMode::numeroFactura},
                                                             {"Cliente", VentaSearchMode::clienteNombre}};
    for (const auto& [texto, modo] : modos) {
        QPushButton* chip = makeButton(QString::fromLatin1(texto), ButtonVariant::outline, this,
                                       QStringLiteral("chip:") + QString::fromLatin1(texto));
        chip->setCheckable(true);
        chip->setChecked(modo == _mode);
        _chips->addButton(chip, int(modo));
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    connect(_chips, &QButtonGroup::idClicked, this, [this](int id) { setMode(VentaSearchMode(id)); });
    layout->addLayout(chips);

    _campo = new QLineEdit(this);
    _campo->setObjectName(QStringLiteral("buscar"));
    _campo->setClearButtonEnabled(true);
    _campo->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    _campo->setPlaceholderText(QStringLiteral("Buscar por número de factura…"));
    layout->addWidget(_campo);
    _debounce = new QTimer(this);
    _debounce->setSingleShot(true);
    _debounce->setInterval(kDebounceMs);
    connect(_debounce, &QTimer::timeout, this, [this] {
        if (_campo->text().trimmed() == _pendiente) setQuery(_pendiente);
    });
    connect(_campo, &QLineEdit::textChanged, this, [this](const QString& texto) {
        if (texto.isEmpty()) {
            // The clear button: the query empties at once.
            _debounce->stop();
            setQuery(QString());
            return;
        }
        _pendiente = texto.trimmed();
        _debounce->start();
    });
    connect(_campo, &QLineEdit::returnPressed, this, [this] {
        _debounce->stop();
        setQuery(_campo->text().trimmed());
    });

    _resumen = new Card(QStringLiteral("Factura seleccionada"), QString(), this);
    _resumen->setObjectName(QStringLiteral("resumen"));
    _resumen->hide();
    layout->addWidget(_resumen);

    _resultado = new QStackedWidget(this);
    _resultado->setObjectName(QStringLiteral("resultado"));
    _resultado->addWidget(new QWidget());  // 0: nothing
    auto* progreso = new QProgressBar();
    progreso->setObjectName(QStringLiteral("buscando"));
    progreso->setRange(0, 0);
    progreso->setTextVisible(false);
    progreso->setMaximumWidth(160);
    _resultado->addWidget(centrado(progreso));  // 1: searching
    _error = new QLabel();
    _error->setObjectName(QStringLiteral("error"));
    _error->setWordWrap(true);
    _error->setTextFormat(Qt::PlainText);
    _resultado->addWidget(_error);  // 2: failed
    _lista = new QListWidget();
    _lista->setObjectName(QStringLiteral("resultados"));
    _lista->setFrameShape(QFrame::NoFrame);
    _lista->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid #e4e4e7; }"));
    _lista->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(_lista, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(_lista->row(item)); });
    _resultado->addWidget(_lista);  // 3: rows
    layout->addWidget(_resultado);
    layout->addStretch(1);
}

void Eleccion::setMode(VentaSearchMode mode) {
    _mode = mode;
    if (QAbstractButton* chip = _chips->button(int(mode))) chip->setChecked(true);
    _campo->setPlaceholderText(mode == VentaSearchMode::numeroFactura
                                   ? QStringLiteral("Buscar por número de factura…")
                                   : QStringLiteral("Buscar por nombre de cliente…"));
    // The other search runs at once for the text in the field.
    _debounce->stop();
    _query = _campo->text().trimmed();
    buscar();
}

void Eleccion::setQuery(const QString& query) {
    if (query == _query) return;
    _query = query;
    buscar();
}

void Eleccion::buscar() {
    const int consulta = ++_consulta;
    if (_query.isEmpty()) {
        _buscando = false;
        mostrarResultado(BusquedaVentas{});
        return;
    }
    _buscando = true;
    if (!_seleccionada) _resultado->setCurrentIndex(1);
    _buscar(QPointer<Eleccion>(this), _mode, _query, consulta);
}

QCoro::Task<void> Eleccion::_buscar(QPointer<Eleccion> view, VentaSearchMode mode, QString query,
                                    int consulta) {
    BusquedaVentas resultado;
    QString fallo;
    try {
        const bool porNumero = mode == VentaSearchMode::numeroFactura;
        QCoro::Task<BusquedaVentas> buscando =
            Database().buscarVentas(porNumero ? std::optional<QString>(query) : std::nullopt,
                                    porNumero ? std::nullopt : std::optional<QString>(query));
        resultado = co_await std::move(buscando);
    } catch (const std::exception& e) {
        fallo = errorText(e);
        if (fallo.isEmpty()) fallo = QStringLiteral("error desconocido");
    }
    if (!view || consulta != view->_consulta) co_return;
    view->_buscando = false;
    if (!fallo.isEmpty())
        view->mostrarFallo(fallo);
    else
        view->mostrarResultado(std::move(resultado));
}

QString Eleccion::nombreCliente(const VentaModel& venta) const {
    if (venta.cliente) {
        const auto it = _clientes.find(*venta.cliente);
        if (it != _clientes.end()) return it->second;
    }
    return QStringLiteral("Consumidor final");
}

void Eleccion::mostrarResultado(BusquedaVentas resultado) {
    _fallo = false;
    _clientes = std::move(resultado.clientes);
    _ventas = std::move(resultado.ventas);
    _lista->clear();
    for (const VentaModel& venta : _ventas) {
        auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_FileIcon),
                                         numeroOSinNumero(venta) + QStringLiteral("\nCliente: ") +
                                             nombreCliente(venta) + QStringLiteral("\n") +
                                             fechaCorta(venta.fechaCreacion) + QStringLiteral("\n$") +
                                             fixedDecimals(venta.precioTotal, 2),
                                         _lista);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(venta.id.value_or(0)));
    }
    int alto = 0;
    for (int i = 0; i < _lista->count(); ++i) alto += _lista->sizeHintForRow(i);
    _lista->setFixedHeight(alto + 2);
    if (!_seleccionada) _resultado->setCurrentIndex(_ventas.empty() ? 0 : 3);
    emit searched();
}

void Eleccion::mostrarFallo(const QString& texto) {
    _fallo = true;
    _clientes.clear();
    _ventas.clear();
    _lista->clear();
    _error->setText(QStringLiteral("Error: ") + texto);
    if (!_seleccionada) _resultado->setCurrentIndex(2);
    emit searched();
}

void Eleccion::choose(int row) {
    if (row < 0 || row >= int(_ventas.size())) return;
    _seleccionada = _ventas[size_t(row)];
    _nombreSeleccionado = nombreCliente(*_seleccionada);
    mostrarSeleccion();
}

void Eleccion::quitar() {
    _seleccionada.reset();
    _nombreSeleccionado.clear();
    mostrarSeleccion();
}

void Eleccion::mostrarSeleccion() {
    // The summary is rebuilt for the choice; the result area shows only while nothing is chosen.
    QVBoxLayout* content = _resumen->contentLayout();
    while (QLayoutItem* item = content->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _resumen->clearFooter();
    if (!_seleccionada) {
        _resumen->hide();
        if (_buscando)
            _resultado->setCurrentIndex(1);
        else if (_fallo)
            _resultado->setCurrentIndex(2);
        else
            _resultado->setCurrentIndex(_ventas.empty() ? 0 : 3);
        _resultado->show();
        return;
    }
    const VentaModel& v = *_seleccionada;
    _resumen->addContent(kv(QStringLiteral("N.º Factura"), numeroOSinNumero(v), QStringLiteral("numero")));
    _resumen->addContent(kv(QStringLiteral("Cliente"), _nombreSeleccionado, QStringLiteral("cliente")));
    _resumen->addContent(kv(QStringLiteral("Fecha"), fechaCorta(v.fechaCreacion), QStringLiteral("fecha")));
    _resumen->addContent(
        kv(QStringLiteral("Valor Total"), fixedDecimals(v.precioTotal, 2), QStringLiteral("valor")));
    auto* botones = new QWidget();
    auto* fila = new QHBoxLayout(botones);
    fila->setContentsMargins(0, 8, 0, 0);
    QPushButton* quitarBoton =
        makeButton(QStringLiteral("Quitar"), ButtonVariant::outline, botones, QStringLiteral("quitar"));
    quitarBoton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(quitarBoton, &QPushButton::clicked, this, &Eleccion::quitar);
    QPushButton* seleccionar = makeButton(QStringLiteral("Seleccionar"), ButtonVariant::primary, botones,
                                          QStringLiteral("seleccionar"));
    seleccionar->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    connect(seleccionar, &QPushButton::clicked, this, &Eleccion::onEnviarTap);
    fila->addWidget(quitarBoton, 1);
    fila->addWidget(seleccionar, 1);
    _resumen->addContent(botones);
    _resumen->show();
    _resultado->hide();
}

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
    auto* progreso = new QProgressBar();
    progreso->setObjectName(QStringLiteral("progreso"));
    progreso->setRange(0, 0);
    progreso->setTextVisible(false);
    progreso->setFixedWidth(160);
    _scaffold->setBody(centrado(progreso));
    _stack->addWidget(_scaffold);
}

NotaCredito::~NotaCredito() = default;

void NotaCredito::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_leida) return;
    // Read once per visit, when the page is first shown.
    _leida = true;
    [](QPointer<NotaCredito> page) -> QCoro::Task<void> {
        std::vector<FirmaModel> firmas;
        try {
            firmas = co_await Database().listarFirmas();
        } catch (const std::exception& e) {
            appLog().severe(QStringLiteral("No se pudieron leer los certificados"), errorText(e));
        }
        if (page) page->mostrarGate(std::move(firmas));
    }(QPointer<NotaCredito>(this));
}

void NotaCredito::mostrarGate(std::vector<FirmaModel> firmas) {
    _conFirma = !firmas.empty();
    _cargando = false;
    if (!_conFirma) {
        auto* card = new Card();
        card->setObjectName(QStringLiteral("firmaFaltante"));
        setTone(card, Tone::error);
        card->setMaximumWidth(520);
        auto* icono = new QLabel();
        icono->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
        icono->setAlignment(Qt::AlignCenter);
        card->addContent(icono);
        auto* texto =
            new QLabel(QStringLiteral("Falta la sincronización con el PAC. Por favor, sincronice la empresa "
                                      "para comenzar a facturar."));
        texto->setObjectName(QStringLiteral("firmaFaltanteTexto"));
        texto->setWordWrap(true);
        texto->setAlignment(Qt::AlignCenter);
        texto->setStyleSheet(QStringLiteral("color: #dc2626; font-weight: 700;"));
        card->addContent(texto);
        QPushButton* sincronizar = makeButton(QStringLiteral("Sincronizar"), ButtonVariant::destructive, card,
                                              QStringLiteral("sincronizar"));
        connect(sincronizar, &QPushButton::clicked, this, [this] {
            if (AppRouter* router = AppRouter::of(this)) router->go(QStringLiteral("/store"));
        });
        card->addContent(sincronizar);
        _scaffold->setBody(centrado(card));
        emit gateOpened();
        return;
    }
    _eleccion = new Eleccion();
    connect(_eleccion, &Eleccion::editorRequested, this, &NotaCredito::abrirEditor);
    _scaffold->setBody(_eleccion, /*scrollable*/ true);
    emit gateOpened();
}

void NotaCredito::abrirEditor(const VentaModel& venta, const QString& clienteNombre) {
    if (_editor) return;
    _editor = new AnulacionDetallePage(venta, clienteNombre);
    connect(_editor, &AnulacionDetallePage::closed, this, &NotaCredito::cerrarEditor);
    _stack->addWidget(_editor);
    _stack->setCurrentWidget(_editor);
    emit editorOpened();
}

void NotaCredito::cerrarEditor() {
    if (!_editor) return;
    AnulacionDetallePage* editor = _editor;
    _editor = nullptr;
    _stack->setCurrentWidget(_scaffold);
    _stack->removeWidget(editor);
    editor->hide();
    editor->deleteLater();
    emit editorClosed();
}
