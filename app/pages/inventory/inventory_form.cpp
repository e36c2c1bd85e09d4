/*
 * Edits the product selected in the products controller, or a new one when none is selected. The
 * constructor takes the selection into _editado, and the build methods start the fields from it. A
 * save runs validate(), reads the fields with producto(), hands the result to guardarProducto and
 * leaves the form once it is stored. The CPBS table arrives after the form is built, and a picked
 * entry goes to _codigoCPBS and _idCPBS, from which producto() reads it. Loading, saving, deleting
 * and scanning are coroutines that hold the form by QPointer and test it after each wait, because
 * it can be destroyed meanwhile.
 */
#include "pages/inventory/inventory_form.h"

#include <QCheckBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "controller/product_operations.h"
#include "controller/producto_controller.h"
#include "pages/components/back_control.h"
#include "pages/components/button.h"
#include "pages/components/dialog.h"
#include "pages/components/icons.h"
#include "pages/components/keyboard_wedge_listener.h"
#include "pages/components/online_dot.h"
#include "pages/components/select.h"
#include "pages/components/snack_bar.h"
#include "pages/components/tone.h"
#include "pages/inventory/inventory.h"
#include "pages/inventory/scan_page.h"
#include "routes/app_router.h"

namespace {

// A product without a rate (a CSV import, a refresh) sells at 0 %: the form says so, and keeps it
// without one until a rate is picked, so the owner still sees which products to correct.
const QString kSinTasa = QStringLiteral("sin");

// The values are texts that tasaValor and producto() turn back into numbers, so each must parse as
// a double, except kSinTasa, which both handle apart.
QList<SelectOption> tasas(bool conSinTasa) {
    QList<SelectOption> options{{"0", "0%"}, {"0.07", "7%"}, {"0.1", "10%"}, {"0.15", "15%"}};
    if (conSinTasa) options.prepend({kSinTasa, sinTasaTexto()});
    return options;
}

// The rate's option value: the first rate equal to it, "0" when none is.
QString tasaValor(std::optional<double> itbms) {
    if (!itbms) return kSinTasa;
    // Exact comparison is enough for a stored 0.07, since parsing "0.07" gives the same double. A
    // rate outside the list, such as 0.05, matches nothing and falls through to "0".
    for (const SelectOption& o : tasas(false))
        if (o.value.toDouble() == *itbms) return o.value;
    return QStringLiteral("0");
}

// Reads a typed amount with either decimal sign: "1,5" gives 1.5. A text with both, such as
// "1,234.5", becomes "1.234.5" and gives nothing, as does an empty one.
std::optional<double> numero(QString text) {
    text.replace(u',', u'.');
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The label is also the key by which chooseCpbs finds the entry again, so the completer's list and
// that search must both build it here.
QString etiquetaCpbs(const CodigoCpbs& c) {
    return c.nombre + QStringLiteral(" / ") + c.codigo;
}

QLabel* titulo(const QString& text) {
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Shows the message under its field, or hides the label when it is empty; true when it is.
bool mostrar(QLabel* label, const QString& message) {
    label->setText(message);
    label->setVisible(!message.isEmpty());
    // validate() combines these results, so an empty message counts as a valid field.
    return message.isEmpty();
}

}  // namespace

InventoryForm::InventoryForm(QWidget* parent)
    : QWidget(parent), _editado(productoController().productoSeleccionado.value()) {
    setObjectName(QStringLiteral("inventoryForm"));
    const ProductoModel p = _editado.value_or(ProductoModel{});
    auto* layout = new QVBoxLayout(this);

    // The build methods create the widgets that the connections below use: applyScan writes to
    // _codigoPrincipal and the selection handler to _itbms, so both must exist first.
    buildHeader(layout);
    buildCodigos(layout, p);
    layout->addWidget(buildPrices());
    buildKardex(layout, p);
    buildCpbs(layout, p);
    buildActions(layout);
    layout->addStretch();

    _wedge = new KeyboardWedgeListener(this);
    connect(_wedge, &KeyboardWedgeListener::codeScanned, this, &InventoryForm::applyScan);

    // Only the rate follows the selected product while the form is open.
    connect(&productoController().productoSeleccionado, &ObservableBase::changed, this, [this] {
        const auto& sel = productoController().productoSeleccionado.value();
        // The close button empties the selection before leaving, and that change arrives here too;
        // the rate shown then stays as it is.
        if (!sel) return;
        // The option without a rate has to be in the list before the next line can select it. For
        // a new product, or one opened with a rate, it was left out.
        if (!sel->itbms) _itbms->setOptions(tasas(true));
        _itbms->setValue(tasaValor(sel->itbms));
    });

    _network = new QNetworkAccessManager(this);
    // Loading starts from the event loop, once the constructor has returned, so the code that
    // creates the form can still connect to cpbsLoaded. With the form as context, the call is
    // dropped if the form is destroyed first.
    QTimer::singleShot(0, this, [this] { loadCpbs(QPointer<InventoryForm>(this)); });
}

void InventoryForm::buildHeader(QVBoxLayout* layout) {
    QPushButton* cerrar =
        makeButton(QStringLiteral("Cerrar"), ButtonVariant::ghost, nullptr, QStringLiteral("cerrar"));
    connect(cerrar, &QPushButton::clicked, this, [this] {
        // Without this the product would stay selected, and the next form opened would edit it
        // instead of starting blank.
        productoController().productoSeleccionado.set(std::nullopt);
        close();
    });
    markBackControl(cerrar);
    layout->addLayout(onlineRow(new OnlineDot, cerrar));
}

void InventoryForm::buildCodigos(QVBoxLayout* layout, const ProductoModel& p) {
    layout->addWidget(new QLabel(QStringLiteral("Descripción")));
    _descripcion = new QLineEdit(p.descripcion);
    _descripcion->setObjectName(QStringLiteral("descripcion"));
    _descripcion->setPlaceholderText(QStringLiteral("Ej: Celular"));
    layout->addWidget(_descripcion);
    layout->addWidget(_errorDescripcion = errorLabel(QStringLiteral("errorDescripcion")));

    layout->addWidget(new QLabel(QStringLiteral("Código Principal")));
    auto* codigoRow = new QHBoxLayout;
    _codigoPrincipal = new QLineEdit(p.codigoPrincipal);
    _codigoPrincipal->setObjectName(QStringLiteral("codigoPrincipal"));
    _codigoPrincipal->setPlaceholderText(QStringLiteral("Ej: 001"));
    codigoRow->addWidget(_codigoPrincipal, 1);
    // Marks the scanner that listens while the form is shown; pressing it does nothing.
    auto* lector = new QToolButton;
    lector->setObjectName(QStringLiteral("lectorCodigo"));
    // A tool button in its default style draws its text only while it has no icon, so the symbol
    // stands in if the icon is missing. The camera button does the same.
    lector->setText(QStringLiteral("▥"));
    setIcon(lector, QStringLiteral("scanner"));
    lector->setToolTip(QStringLiteral("Lector de código de barras"));
    lector->setAutoRaise(true);
    codigoRow->addWidget(lector);
    auto* camara = new QToolButton;
    camara->setObjectName(QStringLiteral("camara"));
    setIcon(camara, QStringLiteral("camera"));
    camara->setText(QStringLiteral("📷"));
    camara->setToolTip(QStringLiteral("Escanear con la cámara"));
    camara->setAutoRaise(true);
    connect(camara, &QToolButton::clicked, this, [this] { escanear(QPointer<InventoryForm>(this)); });
    codigoRow->addWidget(camara);
    layout->addLayout(codigoRow);
    layout->addWidget(_errorCodigo = errorLabel(QStringLiteral("errorCodigoPrincipal")));

    layout->addWidget(new QLabel(QStringLiteral("Código Auxiliar")));
    _codigoAuxiliar = new QLineEdit(p.codigoAuxiliar.value_or(QString()));
    _codigoAuxiliar->setObjectName(QStringLiteral("codigoAuxiliar"));
    _codigoAuxiliar->setPlaceholderText(QStringLiteral("Ej: 001"));
    layout->addWidget(_codigoAuxiliar);
}

void InventoryForm::buildKardex(QVBoxLayout* layout, const ProductoModel& p) {
    auto* kardexRow = new QHBoxLayout;
    _kardex = new QCheckBox;
    _kardex->setObjectName(QStringLiteral("kardex"));
    // A product that doesn't say whether it uses Kardex is treated as using it, and so is a new
    // one.
    _kardex->setChecked(p.kardex.value_or(true));
    kardexRow->addWidget(_kardex);
    kardexRow->addWidget(titulo(QStringLiteral("Kardex")));
    _cantidad = new QLineEdit(_editado ? QString::number(p.cantidadProducto) : QStringLiteral("0"));
    _cantidad->setObjectName(QStringLiteral("cantidad"));
    _cantidad->setPlaceholderText(QStringLiteral("Cantidad"));
    _cantidad->setFixedWidth(140);
    // Only digits can be typed, so no sign or decimals. The pattern also accepts an empty field,
    // which producto() reads as 0.
    _cantidad->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), _cantidad));
    _cantidad->setVisible(_kardex->isChecked());
    kardexRow->addWidget(_cantidad);
    kardexRow->addStretch();
    connect(_kardex, &QCheckBox::toggled, this, [this](bool on) {
        // Without Kardex there is no stock to keep: the field goes, and with it its text.
        if (!on) _cantidad->clear();
        _cantidad->setVisible(on);
    });
    layout->addLayout(kardexRow);
}

void InventoryForm::buildCpbs(QVBoxLayout* layout, const ProductoModel& p) {
    layout->addWidget(titulo(QStringLiteral("Código CPBS")));
    // These two members are what gets saved, not the text of the field. Typing alone leaves them
    // unchanged; chooseCpbs replaces them when an entry of the completer is picked.
    _codigoCPBS = p.codigoCPBS;
    _idCPBS = p.idCPBS;
    _cpbsField = new QLineEdit;
    _cpbsField->setObjectName(QStringLiteral("cpbs"));
    _cpbsField->setPlaceholderText(QStringLiteral("Selecciona o escribe un código CPBS"));
    _cpbsField->setFixedWidth(300);
    // The list is empty until loadCpbs fills it, so the completer offers nothing before then.
    _cpbsModel = new QStringListModel(this);
    _completer = new QCompleter(_cpbsModel, this);
    _completer->setCaseSensitivity(Qt::CaseInsensitive);
    // The typed text may be anywhere in the label, so an entry can be found by part of its name or
    // by its code.
    _completer->setFilterMode(Qt::MatchContains);
    _cpbsField->setCompleter(_completer);
    QAction* abrir = addFieldIcon(_cpbsField, QStringLiteral("down"), QLineEdit::TrailingPosition);
    connect(abrir, &QAction::triggered, this, [this] {
        // The arrow filters by what the field already holds; with an empty field it opens the
        // whole table.
        _completer->setCompletionPrefix(_cpbsField->text());
        _completer->complete();
    });
    connect(_completer, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& label) { chooseCpbs(label); });
    layout->addWidget(_cpbsField);
    showCpbs();
}

void InventoryForm::buildActions(QVBoxLayout* layout) {
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    // A new product has nothing to delete, so _borrar is created only when editing.
    if (_editado) {
        _borrar = makeButton(QStringLiteral("Borrar"), ButtonVariant::destructive, nullptr,
                             QStringLiteral("borrar"));
        connect(_borrar, &QPushButton::clicked, this, [this] { eliminar(QPointer<InventoryForm>(this)); });
        actions->addWidget(_borrar);
    }
    _guardar =
        makeButton(QStringLiteral("Guardar"), ButtonVariant::primary, nullptr, QStringLiteral("guardar"));
    connect(_guardar, &QPushButton::clicked, this, [this] { guardar(QPointer<InventoryForm>(this)); });
    actions->addWidget(_guardar);
    layout->addLayout(actions);
}

InventoryForm::~InventoryForm() = default;

QWidget* InventoryForm::buildPrices() {
    const ProductoModel p = _editado.value_or(ProductoModel{});
    auto* groups = new QWidget;
    auto* row = new QHBoxLayout(groups);
    row->setContentsMargins(0, 0, 0, 0);
    // Adds one column of fixed width to the row and returns its layout. The columns appear in the
    // order of the calls.
    const auto group = [row] {
        auto* g = new QWidget;
        g->setFixedWidth(220);
        auto* l = new QVBoxLayout(g);
        l->setContentsMargins(0, 0, 0, 0);
        row->addWidget(g);
        return l;
    };

    QVBoxLayout* precios = group();
    precios->addWidget(titulo(QStringLiteral("Precio Unitario")));
    // An edited price of 10 starts as "10.0", while a new product starts with "0".
    _precio = new QLineEdit(_editado ? montoTexto(p.precioUnitario) : QStringLiteral("0"));
    _precio->setObjectName(QStringLiteral("precioUnitario"));
    // This only suggests a numeric layout to on-screen keyboards and filters nothing;
    // limitDecimals does the filtering.
    _precio->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    limitDecimals(_precio);
    precios->addWidget(_precio);
    precios->addWidget(_errorPrecio = errorLabel(QStringLiteral("errorPrecio")));
    precios->addWidget(titulo(QStringLiteral("Descuento Unitario")));
    _descuento = new QLineEdit(_editado ? montoTexto(p.descuentoUnitario) : QStringLiteral("0"));
    _descuento->setObjectName(QStringLiteral("descuentoUnitario"));
    _descuento->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    limitDecimals(_descuento);
    precios->addWidget(_descuento);
    precios->addWidget(_errorDescuento = errorLabel(QStringLiteral("errorDescuento")));
    // Room left over goes below the fields, so each title stays on its field.
    precios->addStretch();

    QVBoxLayout* medida = group();
    medida->addWidget(titulo(QStringLiteral("Medida")));
    _medida = new QLineEdit(p.medida.value_or(QString()));
    _medida->setObjectName(QStringLiteral("medida"));
    _medida->setPlaceholderText(QStringLiteral("Ej: S/M/L 50ml/100ml"));
    medida->addWidget(_medida);
    medida->addStretch();

    QVBoxLayout* estado = group();
    estado->addWidget(titulo(QStringLiteral("Estado")));
    _estado = new Select(opcionesDeEstado(), QStringLiteral("Selecciona el estado"));
    _estado->setObjectName(QStringLiteral("estado"));
    // For a new product no state is set here; producto() uses "ACT" if the selector has no value
    // when saving.
    if (_editado) _estado->setValue(p.estado);
    estado->addWidget(_estado);
    estado->addStretch();

    QVBoxLayout* itbms = group();
    itbms->addWidget(titulo(QStringLiteral("ITBMS")));
    // The option without a rate is offered only for an edited product that lacks one. A new
    // product starts at 0%, which is saved as a real rate of 0.
    _itbms = new Select(tasas(_editado && !p.itbms), QStringLiteral("Selecciona ITBMS"));
    _itbms->setObjectName(QStringLiteral("itbms"));
    _itbms->setValue(_editado ? tasaValor(p.itbms) : QStringLiteral("0"));
    itbms->addWidget(_itbms);
    itbms->addStretch();
    row->addStretch();
    return groups;
}

QLabel* InventoryForm::errorLabel(const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setStyleSheet(toneTextStyle(Tone::error));
    label->hide();
    return label;
}

void InventoryForm::limitDecimals(QLineEdit* field) {
    // Digits, at most one point and six decimals: any other edit leaves the field empty.
    static const QRegularExpression pattern(QStringLiteral("^\\d*\\.?\\d{0,6}$"));
    // textEdited fires for the user's edits but not for setText, so values set by the program pass
    // unchecked and clear() doesn't call this again. "12.345678" stays, while "12.3456789", with
    // seven decimals, or "1,5", with a comma, empties the field.
    connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        if (!pattern.match(text).hasMatch()) field->clear();
    });
}

// A scan replaces the whole main code. Wedge input goes through fromWedge first, whereas escanear
// writes the camera's code as it comes.
void InventoryForm::applyScan(const QString& code) {
    _codigoPrincipal->setText(KeyboardWedgeListener::fromWedge(code));
    _codigoPrincipal->deselect();
}

void InventoryForm::showCpbs() {
    // Fills only an empty field, and with the bare saved code; the full label with the name
    // appears once an entry is chosen.
    if (_cpbsField->text().isEmpty() && _codigoCPBS && !_codigoCPBS->isEmpty())
        _cpbsField->setText(*_codigoCPBS);
}

// Takes the first entry whose label is exactly the given one, and returns false with code, id and
// field untouched when there is none.
bool InventoryForm::chooseCpbs(const QString& label) {
    for (const CodigoCpbs& c : _cpbs) {
        if (etiquetaCpbs(c) != label) continue;
        _codigoCPBS = c.codigo;
        bool ok = false;
        const qlonglong id = c.id.toLongLong(&ok);
        // The table holds ids as text. One that isn't a whole number leaves the product with the
        // code but no id, so an earlier id can't remain beside a new code.
        _idCPBS = ok ? std::optional<int64_t>(id) : std::nullopt;
        _cpbsField->setText(label);
        return true;
    }
    return false;
}

// Builds a product from the fields without judging them: unreadable numbers become 0, which is why
// validate() looks at the price and discount texts again.
ProductoModel InventoryForm::producto() const {
    ProductoModel p;
    QString descripcion = _descripcion->text();
    // Each comma becomes a space in the saved text, so "Taza,azul" is stored as "Taza azul". The
    // field itself keeps what was typed.
    p.descripcion = descripcion.replace(u',', u' ');
    p.codigoPrincipal = _codigoPrincipal->text();
    // The auxiliary code and the measure are set even when their fields are blank, so an absent
    // value comes back as an empty text.
    p.codigoAuxiliar = _codigoAuxiliar->text();
    p.medida = _medida->text();
    p.precioUnitario = numero(_precio->text()).value_or(0);
    p.descuentoUnitario = numero(_descuento->text()).value_or(0);
    bool ok = false;
    const qlonglong stock = _cantidad->text().toLongLong(&ok);
    // An empty field, as left by unticking Kardex, or a number too large for 64 bits fails to
    // parse and counts as 0.
    p.cantidadProducto = ok ? stock : 0;
    p.estado = _estado->hasValue() ? _estado->value() : QStringLiteral("ACT");
    if (_itbms->value() == kSinTasa)
        p.itbms = std::nullopt;
    else
        p.itbms = _itbms->value().toDouble();
    p.kardex = _kardex->isChecked();
    p.codigoCPBS = _codigoCPBS.value_or(QString());
    p.idCPBS = _idCPBS;
    p.cantidad = 1;
    if (_editado) {
        // The fields don't show the id or the creation date, so they are carried over from the
        // product being edited.
        p.id = _editado->id;
        p.fechaCreacion = _editado->fechaCreacion;
        // An edited product that had no CPBS code stays without one, whereas a new one gets the
        // empty text set above.
        p.codigoCPBS = _codigoCPBS;
    }
    return p;
}

bool InventoryForm::validate() {
    // A blank discount means none, so it is written as "0" before the check. A blank price isn't
    // filled in and gets its own message below.
    if (_descuento->text().trimmed().isEmpty()) _descuento->setText(QStringLiteral("0"));
    // The rules see a text that is not a number as NaN.
    ProductoModel tecleado = producto();
    // producto() has already turned a text such as "." into 0, which would look like a typed zero;
    // NaN lets the rules tell the two apart.
    tecleado.precioUnitario = numero(_precio->text()).value_or(std::nan(""));
    tecleado.descuentoUnitario = numero(_descuento->text()).value_or(std::nan(""));
    const ErroresDeProducto e = erroresDeProducto(tecleado);
    bool ok = mostrar(_errorDescripcion, e.descripcion);
    // The &= evaluates its right side even after a failure, where && would stop. That way every
    // label is updated, and old messages disappear from corrected fields.
    ok &= mostrar(_errorCodigo, e.codigoPrincipal);
    ok &= mostrar(_errorPrecio, _precio->text().trimmed().isEmpty()
                                    ? QStringLiteral("Precio Unitario es requerido")
                                    : e.precio);
    ok &= mostrar(_errorDescuento, e.descuento);
    return ok;
}

void InventoryForm::close() {
    AppRouter::back(this);
}

QCoro::Task<void> InventoryForm::loadCpbs(QPointer<InventoryForm> self) {
    QCoro::Task<std::vector<CodigoCpbs>> pedido = fetchCodigoCPBS(self->_network);
    std::vector<CodigoCpbs> tabla = co_await std::move(pedido);
    if (!self) co_return;
    // The entries and the labels made from them are replaced together, so a label picked in the
    // completer can be found by chooseCpbs. The signal comes last, when both are in place.
    self->_cpbs = std::move(tabla);
    self->_cpbsAnswered = true;
    QStringList labels;
    for (const CodigoCpbs& c : self->_cpbs) labels << etiquetaCpbs(c);
    self->_cpbsModel->setStringList(labels);
    emit self->cpbsLoaded();
}

QCoro::Task<void> InventoryForm::guardar(QPointer<InventoryForm> self) {
    // _busy is tested and set before the first wait, so a second click during a save returns here
    // instead of saving twice.
    if (self->_busy || !self->validate()) co_return;
    self->_busy = true;
    // The product is read once, before waiting. Later edits to the fields affect neither what is
    // saved nor the code named in the error message.
    const ProductoModel p = self->producto();
    QCoro::Task<GuardadoDeProducto> guardando = guardarProducto(p, self->_editado);
    const GuardadoDeProducto guardado = co_await std::move(guardando);
    if (!self) co_return;
    using R = GuardadoDeProducto::Resultado;
    if (guardado.resultado == R::guardado) {
        // _busy stays set on this path, since the form is about to close and must not save again.
        emit self->saveFinished();
        self->close();
        co_return;
    }
    // After a failed save the form stays open with its contents, and clearing the flag lets the
    // user correct them and retry.
    self->_busy = false;
    if (guardado.resultado == R::codigoRepetido)
        SnackBar::show(self, Tone::error,
                       QStringLiteral("Ya existe un producto con el código principal ") + p.codigoPrincipal);
    else if (guardado.resultado == R::fallido)
        SnackBar::show(self, Tone::error,
                       QStringLiteral("No se pudo guardar el producto: ") + guardado.detalle);
    // The signal marks the end of the attempt, not its success: it is sent after a repeated code
    // or a failure too.
    emit self->saveFinished();
}

QCoro::Task<void> InventoryForm::eliminar(QPointer<InventoryForm> self) {
    // Deletion goes by id, and p.id is dereferenced further down, so a product without one stops
    // here.
    if (!self->_editado || !self->_editado->id) co_return;
    const ProductoModel p = *self->_editado;
    QCoro::Task<bool> pregunta = Dialog::confirm(
        self, QStringLiteral("¿Eliminar producto?"),
        QStringLiteral("Se eliminará «%1» (%2) del catálogo.").arg(p.descripcion, p.codigoPrincipal),
        QStringLiteral("Cancelar"), QStringLiteral("Eliminar"));
    // The answer is awaited first and the form tested afterwards, because it can disappear while
    // the question is open. In that case nothing is deleted, even if the user agreed.
    if (!co_await std::move(pregunta) || !self) co_return;
    QCoro::Task<BorradoDeProductos> borrando = eliminarProducto(*p.id);
    const BorradoDeProductos borrado = co_await std::move(borrando);
    if (!self) co_return;
    // A failure leaves the form open and sends no deleteFinished, unlike saveFinished, which also
    // follows a failed save.
    if (borrado.resultado == BorradoDeProductos::Resultado::fallido) {
        SnackBar::show(self, Tone::error,
                       QStringLiteral("No se pudo eliminar el producto: ") + borrado.detalle);
        co_return;
    }
    emit self->deleteFinished();
    self->close();
}

QCoro::Task<void> InventoryForm::escanear(QPointer<InventoryForm> self) {
    QCoro::Task<std::optional<QString>> scan = ScanPage::scan(self);
    const std::optional<QString> code = co_await std::move(scan);
    // Leaving the scanner without a code, or with an empty one, keeps the main code already in the
    // field.
    if (!self || !code || code->isEmpty()) co_return;
    self->_codigoPrincipal->setText(*code);
}
