/*
 * Runs the product panel: finds products by typed text or by scanned code, adds them to the cart
 * and shows the cart's lines. Typing starts a debounced search whose answer fills the suggestion
 * list; a scan looks one code up and adds the product directly. Both end in a CartItemAdded event,
 * and the lines are redrawn only from the cart the controller publishes. Searches are numbered, so
 * that a late answer can't replace a newer one and Enter can wait for the right one.
 */
#include "pages/selling/selling_left.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <set>

#include "controller/selling/selling_controller.h"
#include "controller/selling/selling_reads.h"
#include "pages/components/button.h"
#include "pages/components/icons.h"
#include "pages/components/keyboard_wedge_listener.h"
#include "pages/components/palette.h"
#include "pages/components/toast.h"
#include "pages/components/tone.h"
#include "pages/selling/cart_line_view.h"
#include "pages/selling/suggestion_list.h"
#include "service/backend/service_locator.h"
#include "utils/constant.h"
#include "utils/logger.h"

namespace {

SellingController& controller() {
    return serviceLocator().get<SellingController>();
}

// Dropping the task doesn't cancel it: a QCoro coroutine starts at once and runs on without its
// Task object.
void enviar(CartEvent event) {
    [[maybe_unused]] QCoro::Task<void> applied = controller().dispatch(std::move(event));
}

bool sinStock(const ProductoModel& p) {
    return suggestionSinStock(p);
}

// A free function, since the panel may be deleted while the query runs; the QPointer then turns
// null and the answer is dropped. A failed query is logged and answered with an empty list, so the
// search still counts as answered and an Enter waiting for it is released.
QCoro::Task<void> consultar(QPointer<SellingLeft> panel, QString texto, int limite, quint64 consulta,
                            std::function<void(std::vector<ProductoModel>)> mostrar) {
    std::vector<ProductoModel> productos;
    try {
        productos = co_await productosQueCoinciden(texto, limite);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo en la búsqueda de productos"), errorText(e));
    }
    if (panel) mostrar(std::move(productos));
}

// Looks the code up and adds the product without asking. While the panel lives, each outcome ends
// in scanHandled: true when added, false when the code is unknown or the look-up failed. The raw
// pointer campo must be a child of panel, because only panel is checked after the wait.
QCoro::Task<void> buscarCodigo(QPointer<SellingLeft> panel, QLineEdit* campo, QString code) {
    std::optional<ProductoModel> producto;
    try {
        producto = co_await productoDelCodigo(code);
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

// Shared by the whole program. Each panel copies it on construction, so a change doesn't reach
// panels that already exist.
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
    setIcon(_scannerButton, QStringLiteral("scanner"));
    // Only flips the shared flag; mostrarModo changes the fields when the flag reports its change.
    connect(_scannerButton, &QPushButton::clicked, this, [] {
        SellingController& c = controller();
        c.activo.set(!c.activo.value());
    });
    entrada->addWidget(_scannerButton);

    _busqueda = new QLineEdit(this);
    _busqueda->setObjectName(QStringLiteral("busqueda"));
    _busqueda->setPlaceholderText(QStringLiteral("Buscar"));
    _busqueda->setClearButtonEnabled(true);
    addFieldIcon(_busqueda, QStringLiteral("search"), QLineEdit::LeadingPosition);
    // Lets eventFilter see Up and Down before the field does.
    _busqueda->installEventFilter(this);
    connect(_busqueda, &QLineEdit::textChanged, this, &SellingLeft::textoCambiado);
    connect(_busqueda, &QLineEdit::returnPressed, this, [this] {
        const QString texto = _busqueda->text().trimmed();
        if (texto.isEmpty()) return;
        // The suggestions shown may be those of an earlier text: Enter then waits for the search of
        // the text in the field (started now when it was still waiting to start) and adds its first match.
        if (_debounce->isActive()) {
            _debounce->stop();
            buscar(texto);
        }
        // The newest search is still unanswered, for example _consulta 5 with _mostrada 4. Its
        // number is noted, and the answer handler in buscar adds the first match.
        if (_mostrada != _consulta) {
            _enterPara = _consulta;
            return;
        }
        // With no current row the index is -1, which the max turns into the first row. A search
        // without matches leaves the list hidden, so Enter then adds nothing.
        if (!_lista->isHidden() && !suggestions().empty())
            elegir(std::max(0, _lista->currentIndex().row()), false);
    });
    entrada->addWidget(_busqueda, 1);

    _escaneo = new QLineEdit(QStringLiteral("Escanear código ..."), this);
    _escaneo->setObjectName(QStringLiteral("escaneo"));
    _escaneo->setReadOnly(true);
    addFieldIcon(_escaneo, QStringLiteral("search"), QLineEdit::LeadingPosition);
    entrada->addWidget(_escaneo, 1);
    layout->addLayout(entrada);

    _lista = new QListView(this);
    _lista->setObjectName(QStringLiteral("sugerencias"));
    _lista->setMaximumHeight(260);
    _lista->setUniformItemSizes(true);
    _lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _lista->setSelectionMode(QAbstractItemView::SingleSelection);
    // The field moves through the list (Up, Down, Enter) and a click chooses a row: the list never
    // takes the focus, since once it hides after a choice the focus would go on to the next widget
    // (a cart line's button) and the next product typed would be lost.
    _lista->setFocusPolicy(Qt::NoFocus);
    _modelo = new SuggestionModel(_lista);
    _lista->setModel(_modelo);
    _lista->setItemDelegate(new SuggestionDelegate(_lista));
    _lista->hide();
    connect(_lista, &QListView::clicked, this,
            [this](const QModelIndex& index) { elegir(index.row(), true); });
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

    // The first display comes last, because mostrarModo and mostrarCarro use the list, the
    // listener and the line layout built above.
    SellingController& c = controller();
    connect(&c.activo, &ObservableBase::changed, this, &SellingLeft::mostrarModo);
    connect(&c.carro(), &ObservableBase::changed, this, &SellingLeft::mostrarCarro);
    mostrarModo();
    mostrarCarro();
}

SellingLeft::~SellingLeft() = default;

const std::vector<ProductoModel>& SellingLeft::suggestions() const {
    return _modelo->products();
}

// Shows one of the two input fields, following the controller's flag: true is text search, false
// is the scanner.
void SellingLeft::mostrarModo() {
    const bool texto = controller().activo.value();
    _busqueda->setVisible(texto);
    _escaneo->setVisible(!texto);
    // Off during text search, or a typed text ended by Enter would also be looked up as a scanned
    // code.
    _listener->setEnabled(!texto);
    _scannerButton->setStyleSheet(texto ? QString() : toneFillStyle(Tone::info));
    // White on the blue of the scanner mode.
    _scannerButton->setIcon(
        appIcon(QStringLiteral("scanner"), texto ? swatch(Swatch::text) : swatch(Swatch::onFill)));
    // The read-only field takes the focus, so the characters a scanner types don't end up in an
    // editable field.
    if (!texto) {
        _lista->hide();
        _escaneo->setFocus();
    }
}

// Runs for typing and for changes from code alike; elegir relies on this to empty the list by
// clearing the field.
void SellingLeft::textoCambiado(const QString& texto) {
    // What Enter waited for is no longer the text in the field.
    _enterPara = 0;
    if (texto.trimmed().isEmpty()) {
        _debounce->stop();
        // Taking a new number makes a search still under way outdated, and setting both equal says
        // that nothing is pending. With search 4 running, both become 5 and the answer to 4 is
        // dropped.
        _mostrada = ++_consulta;
        mostrarSugerencias({});
        return;
    }
    // Starting a running timer restarts it, so the search waits for a pause in the typing.
    _debounce->start();
}

void SellingLeft::buscar(const QString& texto) {
    if (texto.isEmpty()) return;
    // Numbers start at 1, which leaves 0 in _enterPara free to mean that no Enter is waiting.
    const quint64 consulta = ++_consulta;
    QPointer<SellingLeft> self(this);
    consultar(self, texto, _timing.suggestionLimit, consulta, [self, consulta](std::vector<ProductoModel> p) {
        // An answer counts only if no newer search or clearing has happened since it was asked.
        if (!self || self->_consulta != consulta) return;
        self->_mostrada = consulta;
        self->mostrarSugerencias(std::move(p));
        if (self->_enterPara == consulta) {
            self->_enterPara = 0;
            // If nothing matched, the range check in elegir returns and the waiting Enter adds
            // nothing.
            self->elegir(0, false);
        }
    });
}

void SellingLeft::mostrarSugerencias(std::vector<ProductoModel> productos) {
    _modelo->setProducts(std::move(productos));
    const bool any = _modelo->rowCount() > 0;
    // The answer may come after a switch to the scanner, where the list must stay hidden.
    _lista->setVisible(any && controller().activo.value());
    // The first row is preselected, so a plain Enter takes the best placed match.
    if (any) _lista->setCurrentIndex(_modelo->index(0));
    emit suggestionsShown();
}

// Adds the product of a row and clears the field for the next one. Only a click asks for the stock
// test; both Enter paths pass false and add the product whatever its stock.
void SellingLeft::elegir(int fila, bool conPruebaDeStock) {
    if (fila < 0 || fila >= static_cast<int>(suggestions().size())) return;
    // A copy, because clearing the field below empties the list the product comes from.
    const ProductoModel producto = suggestions()[static_cast<std::size_t>(fila)];
    if (conPruebaDeStock && sinStock(producto)) return;
    enviar(CartItemAdded{producto});
    _busqueda->clear();
}

// Moves the selection while the text field keeps the focus. The row stops at both ends: with 3
// rows, Down on row 2 stays on 2. Handled keys are consumed, and the rest, Enter included, go on
// to the field.
bool SellingLeft::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _busqueda && event->type() == QEvent::KeyPress && !_lista->isHidden()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int filas = _modelo->rowCount();
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && filas > 0) {
            const int paso = key == Qt::Key_Down ? 1 : -1;
            _lista->setCurrentIndex(
                _modelo->index(std::clamp(_lista->currentIndex().row() + paso, 0, filas - 1)));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SellingLeft::scanCode(const QString& code) {
    // An empty code would match every product; the scanner handed over nothing.
    if (code.isEmpty()) return;
    // The converted code is what gets looked up, shown in the field and reported by scanHandled,
    // so it may differ from the argument.
    buscarCodigo(QPointer<SellingLeft>(this), _escaneo, KeyboardWedgeListener::fromWedge(code));
}

// Brings the line views in step with the published cart: drops those whose product is gone, then
// creates, updates and orders the rest. Views are matched by codigoPrincipal, so that code has to
// be unique within the cart.
void SellingLeft::mostrarCarro() {
    const CartState& estado = controller().carro().value();
    if (!estado.isLoaded()) {
        _estadoCarro->setText(estado.isLoading() ? QStringLiteral("Cargando") : estado.error);
        _estadoCarro->setStyleSheet(estado.isLoading() ? QString() : toneTextStyle(Tone::error));
        _estadoCarro->show();
        // While the cart is loading or has failed there are no lines; the views are built anew
        // from the next loaded cart.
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
        // Deleting the widget also takes it out of the layout; erase returns the next entry, so
        // the loop must not advance by itself.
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
        // Only a view out of place is moved. When A, B becomes C, A, B, the new C goes in at 0 and
        // pushes the others to 1 and 2, where they are already right. A new view has index -1 and
        // is always inserted.
        if (_lineas->indexOf(vista) != static_cast<int>(i)) {
            _lineas->removeWidget(vista);
            _lineas->insertWidget(static_cast<int>(i), vista);
        }
    }
}
