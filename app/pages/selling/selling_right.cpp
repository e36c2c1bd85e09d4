/*
 * Shows the payment side of the counter and starts the sale. The chosen user, customer, printer
 * and payment type live in SellingController; the panel writes a choice there and redraws when the
 * observable reports the change, through mostrar for the summary and mostrarTiposPago for the
 * payment types. The configuration check and the loading of payment types run as coroutines that
 * hold the panel weakly and redraw it on their answer. enviar takes a snapshot of the form and
 * keeps the panel busy until the attempt is over.
 */
#include "pages/selling/selling_right.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "controller/selling/selling_controller.h"
#include "controller/selling/selling_reads.h"
#include "controller/tienda_controller.h"
#include "pages/components/button.h"
#include "pages/components/card.h"
#include "pages/components/elided_label.h"
#include "pages/components/icons.h"
#include "pages/components/side_sheet.h"
#include "pages/components/tone.h"
#include "pages/customer_sheet/customer_sheet.h"
#include "service/backend/service_locator.h"
#include "utils/constant.h"
#include "utils/logger.h"

namespace {

SellingController& controller() {
    return serviceLocator().get<SellingController>();
}

// Ids decide when both sides have one. If either lacks it, code and name must both match, so a
// choice made without an id still finds its button.
bool mismoTipo(const TipoPagoModel& a, const TipoPagoModel& b) {
    if (a.id && b.id) return *a.id == *b.id;
    return a.codigo == b.codigo && a.nombre == b.nombre;
}

// Zero until the cart is loaded, so the total tile and the change never show the amount of an
// unfinished load.
double totalDelCarro() {
    const CartState& estado = controller().carro().value();
    return estado.isLoaded() ? estado.cart->precioTotal() : 0.0;
}

// Empty while the store is loading or has no value; callers have to cope with a missing store.
std::optional<TiendaModel> tiendaMostrada() {
    const auto& tienda = tiendaController().tienda;
    if (tienda.isLoading() || !tienda.hasValue()) return std::nullopt;
    return *tienda.value();
}

}  // namespace

// The caption also forms the object name, so the tile captioned Total is found as "tile:Total".
SellingTile::SellingTile(const QString& caption, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("tile:") + caption);
    setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(0);
    auto* captionLabel = new QLabel(caption, this);
    captionLabel->setStyleSheet(mutedTextStyle());
    layout->addWidget(captionLabel);
    // A long value (a customer's name) is cut to the tile's width, whole in its tooltip, so the
    // payment pane keeps its half of the counter.
    _value = new ElidedLabel(QString(), this);
    _value->setObjectName(QStringLiteral("tileValue"));
    _value->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(_value);
}

void SellingTile::setValue(const QString& value) {
    _value->setFullText(value);
}

QString SellingTile::value() const {
    return _value->fullText();
}

// Behaves like a button: only a left release inside the tile counts, and dragging off it before
// letting go cancels the click.
void SellingTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    QFrame::mouseReleaseEvent(event);
}

// Builds the card from top to bottom, then subscribes to the controller, and only then loads and
// draws.
SellingRight::SellingRight(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SellingRight"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    _card = new Card(QStringLiteral("Pago"), QStringLiteral("Resumen de compras "), this);
    outer->addWidget(_card);
    outer->addStretch(1);

    _usuario = new SellingTile(QStringLiteral("Usuario"), _card);
    connect(_usuario, &SellingTile::clicked, this, &SellingRight::abrirInicio);
    _card->addContent(_usuario);
    _cliente = new SellingTile(QStringLiteral("Cliente"), _card);
    connect(_cliente, &SellingTile::clicked, this, [this] { CustomerSheet::open(this); });
    _card->addContent(_cliente);
    _total = new SellingTile(QStringLiteral("Total"), _card);
    _card->addContent(_total);

    _pagos = new QWidget(_card);
    _pagosLayout = new QVBoxLayout(_pagos);
    _pagosLayout->setContentsMargins(0, 4, 0, 4);
    auto* pagoTitulo = new QLabel(QStringLiteral("Tipo de pago"), _pagos);
    pagoTitulo->setStyleSheet(QStringLiteral("font-weight: 600;"));
    _pagosLayout->addWidget(pagoTitulo);
    _pagoEstado = new QLabel(_pagos);
    _pagoEstado->setObjectName(QStringLiteral("estadoTiposPago"));
    _pagosLayout->addWidget(_pagoEstado);
    _grupo = new QButtonGroup(this);
    _grupo->setExclusive(true);
    // idClicked comes from user clicks only, so marking a button from code in mostrarTiposPago
    // doesn't choose the type again.
    connect(_grupo, &QButtonGroup::idClicked, this, &SellingRight::elegirTipoPago);
    _pagoError = new QLabel(_pagos);
    _pagoError->setObjectName(QStringLiteral("errorTipoPago"));
    _pagoError->setStyleSheet(toneTextStyle(Tone::error));
    _pagoError->hide();
    // Stays the last item of this layout: the payment buttons are inserted just before it, which
    // keeps the message below them.
    _pagosLayout->addWidget(_pagoError);
    _card->addContent(_pagos);

    _filaEfectivo = new QWidget(_card);
    auto* efectivoRow = new QHBoxLayout(_filaEfectivo);
    efectivoRow->setContentsMargins(0, 0, 0, 0);
    auto* montoCol = new QVBoxLayout();
    montoCol->addWidget(new QLabel(QStringLiteral("Monto en efectivo"), _filaEfectivo));
    _efectivo = new QLineEdit(QStringLiteral("0"), _filaEfectivo);
    _efectivo->setObjectName(QStringLiteral("efectivo"));
    _efectivo->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Allows digits with one point and at most two decimals: 12.50 and .5 pass, 12.505 can't be
    // typed. An empty field passes too and counts as zero.
    _efectivo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d*\\.?\\d{0,2}$")), _efectivo));
    connect(_efectivo, &QLineEdit::textChanged, this, &SellingRight::mostrarCambio);
    montoCol->addWidget(_efectivo);
    efectivoRow->addLayout(montoCol, 1);
    auto* devolverCol = new QVBoxLayout();
    devolverCol->addWidget(new QLabel(QStringLiteral("Devolver"), _filaEfectivo));
    _devolver = new QLabel(_filaEfectivo);
    _devolver->setObjectName(QStringLiteral("devolver"));
    _devolver->setStyleSheet(QStringLiteral("font-weight: 600;"));
    devolverCol->addWidget(_devolver);
    efectivoRow->addLayout(devolverCol, 1);
    // Hidden for other payment types but keeping its room, so nothing below it (above all "Enviar")
    // moves when the payment type changes.
    QSizePolicy keepsRoom = _filaEfectivo->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    _filaEfectivo->setSizePolicy(keepsRoom);
    _card->addContent(_filaEfectivo);

    _card->addContent(new QLabel(QStringLiteral("Información de interés"), _card));
    _informacion = new QPlainTextEdit(_card);
    _informacion->setObjectName(QStringLiteral("informacion"));
    // Room for three lines of text plus 16 pixels.
    _informacion->setFixedHeight(_informacion->fontMetrics().lineSpacing() * 3 + 16);
    _card->addContent(_informacion);

    _faltanDatos = new QLabel(QStringLiteral("Faltan datos de la tienda o la firma"), _card);
    _faltanDatos->setObjectName(QStringLiteral("faltanDatos"));
    _faltanDatos->setStyleSheet(toneTextStyle(Tone::error));
    _card->footerLayout()->addWidget(_faltanDatos);
    _enviar = _card->addFooterButton(QStringLiteral("Enviar"), ButtonVariant::primary);
    _enviar->setObjectName(QStringLiteral("enviar"));
    connect(_enviar, &QPushButton::clicked, this, &SellingRight::enviar);

    SellingController& c = controller();
    // A change in any of these redraws the whole summary. The const_cast only fits the cart into
    // the list of plain pointers; nothing is written through it.
    for (ObservableBase* watched : std::initializer_list<ObservableBase*>{
             &c.impresora, &c.clienteSeleccionado, &c.usuarioSeleccionado, &c.consumidorFinal,
             const_cast<Observable<CartState>*>(&c.carro()), &tiendaController().tienda}) {
        connect(watched, &ObservableBase::changed, this, &SellingRight::mostrar);
    }
    // Kept apart from the list above, because the payment type changes the buttons and the cash
    // row, not the summary.
    connect(&c.tipoPagoSeleccionado, &ObservableBase::changed, this, &SellingRight::mostrarTiposPago);

    // Comes after all widgets exist: a coroutine runs at once up to its first wait, so a quick
    // answer may reach mostrarTiposPago before this call returns.
    cargarTiposPago();
    mostrarTiposPago();
    mostrar();
}

SellingRight::~SellingRight() = default;

// Qt sends a show event each time the panel appears, but the configuration is checked only the
// first time. The flag is set before the check starts, so hiding and showing the panel meanwhile
// doesn't start a second one.
void SellingRight::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_revisada) return;
    _revisada = true;
    revisarConfiguracion();
}

void SellingRight::revisarConfiguracion() {
    // The lambda captures nothing and takes the pointer as a parameter, since parameters are kept
    // in the coroutine's frame while captures would go with the lambda.
    [](QPointer<SellingRight> panel) -> QCoro::Task<void> {
        const bool valida = co_await SellingRight::_checkConfigInicial();
        if (!panel) co_return;
        // A failed check arrives here as false too, so no exception has to be handled.
        panel->_configValida = valida;
        panel->mostrar();
    }(QPointer<SellingRight>(this));
}

// Loads the payment types once, from the constructor, and records whether that worked.
void SellingRight::cargarTiposPago() {
    [](QPointer<SellingRight> panel) -> QCoro::Task<void> {
        // Without a value the load has failed; an empty list is a successful load with nothing
        // configured. validarFormulario has a message of its own for the second case.
        std::optional<std::vector<TipoPagoModel>> tipos;
        try {
            tipos = co_await SellingRight::_fetchTiposPago();
        } catch (const std::exception& e) {
            appLog().severe(QStringLiteral("Error cargando tipos de pago"), errorText(e));
        }
        if (!panel) co_return;
        panel->_carga = tipos ? Carga::lista : Carga::fallo;
        if (tipos) panel->_tiposPago = std::move(*tipos);
        panel->mostrarTiposPago();
    }(QPointer<SellingRight>(this));
}

// Redraws the summary from the current state, keeping nothing of its own, so it can be called at
// any time and as often as needed.
void SellingRight::mostrar() {
    SellingController& c = controller();
    const std::optional<TiendaModel> tienda = tiendaMostrada();
    _card->setDescription(QStringLiteral("Resumen de compras ") + (tienda ? tienda->razonSocial : QString()));
    const auto& usuario = c.usuarioSeleccionado.value();
    _usuario->setValue(usuario ? usuario->nombre : QStringLiteral("Admin"));
    const auto& cliente = c.clienteSeleccionado.value();
    const auto& consumidor = c.consumidorFinal.value();
    // A selected customer wins, then the name given for a final consumer, then the fixed text.
    _cliente->setValue(cliente      ? cliente->nombre
                       : consumidor ? *consumidor
                                    : QStringLiteral("Consumidor Final"));
    _total->setValue(currency().format(totalDelCarro()));
    _faltanDatos->setVisible(!_configValida);
    // The only place that switches the button, so whoever changes _ocupado or _configValida has to
    // call mostrar afterwards.
    _enviar->setEnabled(!_ocupado && _configValida);
    setIcon(_enviar, QStringLiteral("print"));
    // A disabled "Enviar" says why; an enabled one names the printer the receipt goes to.
    _enviar->setToolTip(!_configValida ? QStringLiteral("Faltan datos de la tienda o la firma")
                        : _ocupado     ? QStringLiteral("Se está emitiendo la venta.")
                        : c.impresora.value().isEmpty() ? QStringLiteral("Sin impresora")
                                                        : c.impresora.value());
    // The change to give back depends on the total, which may just have moved.
    mostrarCambio();
}

// Shows the load state, the payment buttons with the chosen one marked, and the cash row. If no
// type is chosen yet, the first one loaded becomes the default.
void SellingRight::mostrarTiposPago() {
    SellingController& c = controller();
    _pagoEstado->setVisible(_carga != Carga::lista);
    _pagoEstado->setText(_carga == Carga::cargando ? QStringLiteral("Cargando...")
                                                   : QStringLiteral("Error cargando tipos de pago"));
    _pagoEstado->setStyleSheet(_carga == Carga::fallo ? toneTextStyle(Tone::error) : QString());
    if (_carga == Carga::lista && !_tiposPago.empty() && !c.tipoPagoSeleccionado.value()) {
        // Set while building: this re-enters through the watcher with the first type chosen.
        c.tipoPagoSeleccionado.set(_tiposPago.front());
        // The nested call has already drawn everything with the new choice.
        return;
    }
    // The buttons are built when their number differs from the number of types, as when the load
    // turns none into four. Other calls keep them and only update the marks.
    if (_grupo->buttons().size() != static_cast<int>(_tiposPago.size())) {
        // buttons() returns a list of its own, so removing from the group doesn't disturb the
        // loop.
        for (QAbstractButton* b : _grupo->buttons()) {
            _grupo->removeButton(b);
            delete b;
        }
        for (std::size_t i = 0; i < _tiposPago.size(); ++i) {
            auto* radio = new QRadioButton(_tiposPago[i].nombre, _pagos);
            radio->setObjectName(QStringLiteral("tipoPago:") + _tiposPago[i].nombre);
            // The id is the index into _tiposPago, which elegirTipoPago gets back on a click.
            _grupo->addButton(radio, static_cast<int>(i));
            _pagosLayout->insertWidget(_pagosLayout->indexOf(_pagoError), radio);
        }
    }
    const auto& elegido = c.tipoPagoSeleccionado.value();
    for (std::size_t i = 0; i < _tiposPago.size(); ++i) {
        QAbstractButton* radio = _grupo->button(static_cast<int>(i));
        const QSignalBlocker quiet(radio);
        radio->setChecked(elegido && mismoTipo(*elegido, _tiposPago[i]));
    }
    if (elegido) _pagoError->hide();
    // Cash received and change make sense only for a cash payment.
    _filaEfectivo->setVisible(elegido && _esEfectivo(*elegido));
    mostrarCambio();
}

// Stores the choice in the controller only; the cash row and the error message follow when its
// change calls mostrarTiposPago.
void SellingRight::elegirTipoPago(int indice) {
    if (indice < 0 || indice >= static_cast<int>(_tiposPago.size())) return;
    controller().tipoPagoSeleccionado.set(_tiposPago[static_cast<std::size_t>(indice)]);
}

// Cash received less the total, never below zero: 20 for a total of 12.35 gives 7.65, while 10
// gives 0. A text that is no number, such as an empty one or a lone point, counts as 0.
void SellingRight::mostrarCambio() {
    bool leido = false;
    const double efectivo = _efectivo->text().toDouble(&leido);
    const double cambio = (leido ? efectivo : 0.0) - totalDelCarro();
    _devolver->setText(currency().format(cambio > 0 ? cambio : 0.0));
}

// Shows the reason under the buttons and returns whether a payment type is chosen. The empty list
// is tested first, because it has no checked button either and would get the less helpful message.
bool SellingRight::validarFormulario() {
    QString mensaje;
    if (_carga == Carga::lista && _tiposPago.empty())
        mensaje = QStringLiteral("No hay tipos de pago configurados.");
    else if (_grupo->checkedButton() == nullptr)
        mensaje = QStringLiteral("Debe seleccionar un tipo de pago.");
    _pagoError->setText(mensaje);
    _pagoError->setVisible(!mensaje.isEmpty());
    return mensaje.isEmpty();
}

// Leaves the cash field empty instead of at the initial 0; mostrarCambio reads both as zero.
// Redrawing the types picks the first one again if the controller's choice has been reset.
void SellingRight::limpiarFormulario() {
    _efectivo->clear();
    _informacion->clear();
    _pagoError->hide();
    mostrarTiposPago();
}

// Starts one sale attempt; further clicks are ignored until it ends.
void SellingRight::enviar() {
    if (_ocupado) return;
    SellingController& c = controller();
    // Taken before the first wait, so typing or choosing something else while the sale is being
    // issued doesn't alter it.
    Entrada entrada{_efectivo->text(), _informacion->toPlainText(), c.impresora.value(), tiendaMostrada(),
                    c.tipoPagoSeleccionado.value()};
    // Set before mostrar, which disables the button and puts the reason in its tooltip.
    _ocupado = true;
    mostrar();
    // The coroutine owns its copy of the form and holds the panel weakly, so the attempt doesn't
    // depend on the panel staying open.
    [](QPointer<SellingRight> panel, Entrada e) -> QCoro::Task<void> {
        co_await SellingRight::_procesarVenta(panel, std::move(e));
        if (!panel) co_return;
        // Reached only when _procesarVenta returns normally, so that function has to deal with its
        // own failures; an exception leaving it would keep the panel busy.
        panel->_ocupado = false;
        panel->mostrar();
        emit panel->attemptFinished();
    }(QPointer<SellingRight>(this), std::move(entrada));
}

// Decided by the code alone, so the displayed name of the type can change freely.
bool SellingRight::_esEfectivo(const TipoPagoModel& tipoPago) {
    return tipoPago.codigo == QLatin1String("02");
}

// An error while checking counts as not configured: it is logged, and "Enviar" stays disabled.
QCoro::Task<bool> SellingRight::_checkConfigInicial() {
    try {
        co_return co_await configuracionParaVender();
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo revisar la configuración de la tienda"), errorText(e));
    }
    co_return false;
}

// Errors pass through to cargarTiposPago, which logs them and marks the load as failed.
QCoro::Task<std::vector<TipoPagoModel>> SellingRight::_fetchTiposPago() {
    co_return co_await tiposDePago();
}
