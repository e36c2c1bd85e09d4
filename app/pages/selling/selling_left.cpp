#include "pages/selling/selling_left.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <set>

#include "controller/selling/selling_controller.h"
#include "pages/components/badge.h"
#include "pages/components/button.h"
#include "pages/components/keyboard_wedge_listener.h"
#include "pages/components/toast.h"
#include "pages/components/tone.h"
#include "pages/selling/cart_line_view.h"
#include "service/database.h"
#include "service/service_locator.h"
#include "utils/constant.h"
#include "utils/logger.h"

namespace {

SellingController& controller() {
    return serviceLocator().get<SellingController>();
}

void enviar(CartEvent event) {
    [[maybe_unused]] QCoro::Task<void> applied = controller().dispatch(std::move(event));
}

bool sinStock(const ProductoModel& p) {
    return p.kardex.value_or(false) && p.cantidadProducto == 0;
}

// One suggestion: the stock in a round badge (red for a tracked product without stock), the
// description, and the price with the main code.
QWidget* filaDeSugerencia(const ProductoModel& p, QWidget* parent) {
    auto* fila = new QWidget(parent);
    auto* layout = new QHBoxLayout(fila);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* stock =
        new Badge(QString::number(p.cantidadProducto), sinStock(p) ? Tone::error : Tone::neutral, fila);
    stock->setObjectName(QStringLiteral("stock"));
    layout->addWidget(stock);
    auto* textos = new QVBoxLayout();
    textos->setSpacing(0);
    auto* titulo = new QLabel(p.descripcion, fila);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setTextFormat(Qt::PlainText);
    textos->addWidget(titulo);
    auto* detalle =
        new QLabel(currency().format(p.precioUnitario) + QStringLiteral(" - ") + p.codigoPrincipal, fila);
    detalle->setObjectName(QStringLiteral("detalle"));
    detalle->setTextFormat(Qt::PlainText);
    detalle->setStyleSheet(mutedTextStyle());
    textos->addWidget(detalle);
    layout->addLayout(textos, 1);
    return fila;
}

QCoro::Task<void> consultar(QPointer<SellingLeft> panel, QString texto, int limite, quint64 consulta,
                            std::function<void(std::vector<ProductoModel>)> mostrar) {
    std::vector<ProductoModel> productos;
    try {
        productos = co_await Database().obtenerProductosPorCampo(texto, limite);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo en la búsqueda de productos"), errorText(e));
    }
    if (panel) mostrar(std::move(productos));
}

QCoro::Task<void> buscarCodigo(QPointer<SellingLeft> panel, QLineEdit* campo, QString code) {
    std::optional<ProductoModel> producto;
    try {
        producto = co_await Database().buscarPorBarcode(code);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo en la búsqueda por código"), errorText(e));
        if (panel)
            Toast::show(panel, ToastKind::error, QStringLiteral("Error al buscar producto"), errorText(e));
        if (panel) emit panel->scanHandled(code, false);
        co_return;
    }
    if (!panel) co_return;
    if (!producto) {
        Toast::show(panel, ToastKind::error, QStringLiteral("Producto no encontrado"),
                    QStringLiteral("Puedes añadir en Productos"),
                    ToastOptions().action(QStringLiteral("Ok"), [] {}));
        emit panel->scanHandled(code, false);
        co_return;
    }
    campo->setText(code);
    enviar(CartItemAdded{*producto});
    emit panel->scanHandled(code, true);
}

}  // namespace

SellingLeft::Timing& SellingLeft::timing() {
    static Timing t;
    return t;
}

SellingLeft::SellingLeft(QWidget* parent) : QWidget(parent), _timing(timing()) {
    setObjectName(QStringLiteral("SellingLeft"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    auto* entrada = new QHBoxLayout();
    _scannerButton = makeButton(QString(), ButtonVariant::outline, this, QStringLiteral("scannerButton"));
    _scannerButton->setToolTip(QStringLiteral("Escáner"));
    _scannerButton->setText(QStringLiteral("▥"));
    connect(_scannerButton, &QPushButton::clicked, this, [] {
        SellingController& c = controller();
        c.activo.set(!c.activo.value());
    });
    entrada->addWidget(_scannerButton);

    const QIcon lupa = style()->standardIcon(QStyle::SP_FileDialogContentsView);
    _busqueda = new QLineEdit(this);
    _busqueda->setObjectName(QStringLiteral("busqueda"));
    _busqueda->setPlaceholderText(QStringLiteral("Buscar"));
    _busqueda->setClearButtonEnabled(true);
    _busqueda->addAction(lupa, QLineEdit::LeadingPosition);
    _busqueda->installEventFilter(this);
    connect(_busqueda, &QLineEdit::textChanged, this, &SellingLeft::textoCambiado);
    connect(_busqueda, &QLineEdit::returnPressed, this, [this] {
        if (!_lista->isHidden() && !_sugerencias.empty()) elegir(std::max(0, _lista->currentRow()), false);
    });
    entrada->addWidget(_busqueda, 1);

    _escaneo = new QLineEdit(QStringLiteral("Escanear código ..."), this);
    _escaneo->setObjectName(QStringLiteral("escaneo"));
    _escaneo->setReadOnly(true);
    _escaneo->addAction(lupa, QLineEdit::LeadingPosition);
    entrada->addWidget(_escaneo, 1);
    layout->addLayout(entrada);

    _lista = new QListWidget(this);
    _lista->setObjectName(QStringLiteral("sugerencias"));
    _lista->setMaximumHeight(260);
    _lista->hide();
    connect(_lista, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { elegir(_lista->row(item), true); });
    layout->addWidget(_lista);

    _debounce = new QTimer(this);
    _debounce->setSingleShot(true);
    _debounce->setInterval(_timing.searchDebounce);
    connect(_debounce, &QTimer::timeout, this, [this] { buscar(_busqueda->text().trimmed()); });

    _estadoCarro = new QLabel(this);
    _estadoCarro->setObjectName(QStringLiteral("estadoCarro"));
    _estadoCarro->setWordWrap(true);
    layout->addWidget(_estadoCarro);
    _lineas = new QVBoxLayout();
    _lineas->setSpacing(6);
    layout->addLayout(_lineas);
    layout->addStretch(1);

    _listener = new KeyboardWedgeListener(this, _timing.scannerBufferTime);
    connect(_listener, &KeyboardWedgeListener::codeScanned, this, &SellingLeft::scanCode);

    SellingController& c = controller();
    connect(&c.activo, &ObservableBase::changed, this, &SellingLeft::mostrarModo);
    connect(&c.carro(), &ObservableBase::changed, this, &SellingLeft::mostrarCarro);
    mostrarModo();
    mostrarCarro();
}

SellingLeft::~SellingLeft() = default;

void SellingLeft::mostrarModo() {
    const bool texto = controller().activo.value();
    _busqueda->setVisible(texto);
    _escaneo->setVisible(!texto);
    _listener->setEnabled(!texto);
    _scannerButton->setStyleSheet(texto ? QString() : toneFillStyle(Tone::info));
    if (!texto) {
        _lista->hide();
        _escaneo->setFocus();
    }
}

void SellingLeft::textoCambiado(const QString& texto) {
    if (texto.trimmed().isEmpty()) {
        _debounce->stop();
        ++_consulta;
        mostrarSugerencias({});
        return;
    }
    _debounce->start();
}

void SellingLeft::buscar(const QString& texto) {
    if (texto.isEmpty()) return;
    const quint64 consulta = ++_consulta;
    QPointer<SellingLeft> self(this);
    consultar(self, texto, _timing.suggestionLimit, consulta, [self, consulta](std::vector<ProductoModel> p) {
        if (self && self->_consulta == consulta) self->mostrarSugerencias(std::move(p));
    });
}

void SellingLeft::mostrarSugerencias(std::vector<ProductoModel> productos) {
    _sugerencias = std::move(productos);
    _lista->clear();
    for (const ProductoModel& p : _sugerencias) {
        auto* item = new QListWidgetItem(_lista);
        QWidget* fila = filaDeSugerencia(p, _lista);
        item->setSizeHint(fila->sizeHint());
        _lista->setItemWidget(item, fila);
    }
    _lista->setVisible(!_sugerencias.empty() && controller().activo.value());
    if (!_sugerencias.empty()) _lista->setCurrentRow(0);
    emit suggestionsShown();
}

void SellingLeft::elegir(int fila, bool conPruebaDeStock) {
    if (fila < 0 || fila >= static_cast<int>(_sugerencias.size())) return;
    const ProductoModel producto = _sugerencias[static_cast<std::size_t>(fila)];
    if (conPruebaDeStock && sinStock(producto)) return;
    enviar(CartItemAdded{producto});
    _busqueda->clear();
}

bool SellingLeft::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _busqueda && event->type() == QEvent::KeyPress && !_lista->isHidden()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int filas = _lista->count();
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && filas > 0) {
            const int paso = key == Qt::Key_Down ? 1 : -1;
            _lista->setCurrentRow(std::clamp(_lista->currentRow() + paso, 0, filas - 1));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SellingLeft::scanCode(const QString& code) {
    // An empty code would match every product; the scanner handed over nothing.
    if (code.isEmpty()) return;
    buscarCodigo(QPointer<SellingLeft>(this), _escaneo, KeyboardWedgeListener::fromWedge(code));
}

void SellingLeft::mostrarCarro() {
    const CartState& estado = controller().carro().value();
    if (!estado.isLoaded()) {
        _estadoCarro->setText(estado.isLoading() ? QStringLiteral("Cargando") : estado.error);
        _estadoCarro->setStyleSheet(estado.isLoading() ? QString() : toneTextStyle(Tone::error));
        _estadoCarro->show();
        for (auto& [codigo, vista] : _vistas) delete vista;
        _vistas.clear();
        return;
    }
    _estadoCarro->hide();
    const std::vector<ProductoModel>& items = estado.cart->items;
    std::set<QString> presentes;
    for (const ProductoModel& linea : items) presentes.insert(linea.codigoPrincipal);
    for (auto it = _vistas.begin(); it != _vistas.end();) {
        if (presentes.contains(it->first)) {
            ++it;
            continue;
        }
        delete it->second;
        it = _vistas.erase(it);
    }
    // Each line keeps its block, so a field being typed in keeps its focus and its text.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ProductoModel& linea = items[i];
        auto found = _vistas.find(linea.codigoPrincipal);
        CartLineView* vista = nullptr;
        if (found == _vistas.end()) {
            vista = new CartLineView(linea, this);
            _vistas.emplace(linea.codigoPrincipal, vista);
        } else {
            vista = found->second;
            vista->setLinea(linea);
        }
        if (_lineas->indexOf(vista) != static_cast<int>(i)) {
            _lineas->removeWidget(vista);
            _lineas->insertWidget(static_cast<int>(i), vista);
        }
    }
}
