/*
 * Builds the store form, fills it from the observed store record and runs saving and enrolling as
 * coroutines. The constructor lays out the widgets first and connects the observers afterwards,
 * because render and applyLocks use the field pointers. A change of the record reaches render,
 * which picks the loading text, the error or the form and fills the fields once. From then on the
 * fields hold the state: entries() takes a snapshot of them for validar, guardar and sincronizar,
 * and a successful enrolment refills them. _secuencialCargado, _saving and _busy carry what must
 * outlast one call.
 */
#include "pages/store/store_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "controller/auth_controller.h"
#include "controller/perfil_mostrado.h"
#include "controller/store_print_fields.h"
#include "controller/tienda_controller.h"
#include "controller/usuario_controller.h"
#include "pages/components/card.h"
#include "pages/components/field_error.h"
#include "pages/components/icons.h"
#include "pages/components/palette.h"
#include "pages/components/select.h"
#include "pages/components/toast.h"
#include "pages/components/tone.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/store/store_enrolment.h"
#include "pages/users/page_seams.h"

namespace {

// One enrolment shared by all store pages, set to the default at first use. It is returned by
// reference so that setEnrolment can replace it in place.
Store::Enrolment& enrolment() {
    static Store::Enrolment e = defaultStoreEnrolment();
    return e;
}

// The caption goes above the field and the error label, if there is one, below it. The layout's
// widget becomes the parent of all three, so nothing here has to be deleted by hand.
void addField(QVBoxLayout* layout, const QString& label, QWidget* field, QLabel* error = nullptr) {
    layout->addWidget(new QLabel(label));
    layout->addWidget(field);
    if (error) layout->addWidget(error);
}

QLineEdit* lineEdit(const QString& name, const QString& placeholder) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setPlaceholderText(placeholder);
    return e;
}

// The validator matches the whole text, not a part of it, so the patterns need no anchors. It
// limits typing only: setText from fillFrom is not held back by it. The parent, here the field
// itself, owns the validator.
QValidator* pattern(const QString& re, QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(re), parent);
}

}  // namespace

void Store::setEnrolment(Enrolment e) {
    // An empty callable puts the default back, so enrolment() does not end up holding one that
    // cannot be called.
    enrolment() = e ? std::move(e) : defaultStoreEnrolment();
}

Store::Store(QWidget* parent) : AppScaffold(QStringLiteral("Tienda"), parent) {
    QPushButton* menuButton =
        addTitleButton(QString(), ButtonVariant::ghost, QStringLiteral("more-vertical"));
    menuButton->setObjectName(QStringLiteral("menu"));
    menuButton->setProperty("moreMenu", true);  // the ⋮ says it opens a menu: no arrow beside it
    auto* menu = new QMenu(menuButton);
    QAction* sync = menu->addAction(QStringLiteral("Sincronizar"));
    setIcon(sync, QStringLiteral("refresh"));
    sync->setObjectName(QStringLiteral("menuSincronizar"));
    sync->setData(QStringLiteral("sync"));
    // This entry only reads the store record again; it changes and sends nothing.
    connect(sync, &QAction::triggered, this, [] { releerTienda(); });
    menuButton->setMenu(menu);

    auto* body = new QWidget;
    // The first widget added to a stacked layout becomes the current one, so the page starts on
    // the loading text without a call to render.
    _stack = new QStackedLayout(body);
    _loading = new QLabel(QStringLiteral("Cargando..."));
    _loading->setObjectName(QStringLiteral("cargando"));
    _loading->setAlignment(Qt::AlignCenter);
    _error = new QLabel;
    _error->setObjectName(QStringLiteral("error"));
    _error->setWordWrap(true);
    _form = buildForm();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The stretches on both sides keep the fixed-width card in the middle, while the scroll area
    // resizes this wrapper to its own width.
    auto* centred = new QWidget;
    auto* centredLayout = new QHBoxLayout(centred);
    centredLayout->addStretch();
    centredLayout->addWidget(_form, 0, Qt::AlignTop);
    centredLayout->addStretch();
    scroll->setWidget(centred);
    // The order matters: render shows the form by its index, 2, because the page's member for it
    // is the card inside the scroll area and not the scroll area itself.
    _stack->addWidget(_loading);
    _stack->addWidget(_error);
    _stack->addWidget(scroll);
    setDrawer([] { return new NavDrawer; });
    setBody(body);

    connect(&tiendaController().tienda, &ObservableBase::changed, this, &Store::render);
    // The locks depend on both the session and the existence of users, so a change of either one
    // works them out again without refilling the form.
    connect(&authController().sesion, &ObservableBase::changed, this, &Store::applyLocks);
    connect(&usuarioController().existenUsuarios, &ObservableBase::changed, this, &Store::applyLocks);
    // "Cargando..." until the store is read again once the page is up (not while the router builds
    // it): the first fill takes the record as stored now, and who may change what depends on whether
    // any user exists now.
    QTimer::singleShot(0, this, [] {
        // The page is the timer's context object, so the call is dropped if the page is destroyed
        // before the event loop gets to it.
        usuarioController().existenUsuarios.refresh();
        tiendaController().tienda.refresh();
    });
}

// The groups are appended to one layout, so the order of these calls is the order on screen. Each
// call also creates the fields that fillFrom, entries and validar use without a null check, so
// none can be left out.
Card* Store::buildForm() {
    auto* card = new Card(QStringLiteral("Cuenta Login"),
                          QStringLiteral("Asegúrate de haber iniciado sesión con tu cuenta"));
    card->setObjectName(QStringLiteral("cuentaLogin"));
    card->setFixedWidth(350);
    QVBoxLayout* layout = card->contentLayout();
    addCredentialFields(layout);
    addCompanyFields(layout);
    addSequenceFields(layout);
    addPrintFields(layout);
    addActions(card);
    return card;
}

void Store::addCredentialFields(QVBoxLayout* layout) {
    _credenciales.identificacion = lineEdit(QStringLiteral("identificacion"), QStringLiteral("Ej: RUC"));
    _credenciales.errIdentificacion = fieldErrorLabel(QStringLiteral("errorIdentificacion"));
    addField(layout, QStringLiteral("Identificación"), _credenciales.identificacion,
             _credenciales.errIdentificacion);

    _credenciales.password = lineEdit(QStringLiteral("password"), QStringLiteral("Contraseña"));
    _credenciales.password->setEchoMode(QLineEdit::Password);
    QAction* revelar =
        addFieldIcon(_credenciales.password, QStringLiteral("eye"), QLineEdit::TrailingPosition);
    revelar->setObjectName(QStringLiteral("revelar"));
    revelar->setToolTip(QStringLiteral("Mostrar"));
    connect(revelar, &QAction::triggered, this, [this, revelar] {
        // The mode is read before it is changed: a field that hides its text now is about to show
        // it. The echo mode itself is the state, and the icon and tooltip name the next action.
        const bool visible = _credenciales.password->echoMode() == QLineEdit::Password;
        _credenciales.password->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
        setIcon(revelar, visible ? QStringLiteral("eye-off") : QStringLiteral("eye"),
                swatch(Swatch::mutedText));
        revelar->setToolTip(visible ? QStringLiteral("Ocultar") : QStringLiteral("Mostrar"));
    });
    _credenciales.errPassword = fieldErrorLabel(QStringLiteral("errorPassword"));
    addField(layout, QStringLiteral("Contraseña administrador web"), _credenciales.password,
             _credenciales.errPassword);

    _credenciales.digito = lineEdit(QStringLiteral("digitoVerificador"), QStringLiteral("Ej: 37"));
    // Read-only for good, unlike the fields applyLocks switches: the value comes from fillFrom,
    // and entries() passes it back so that a save does not lose it.
    _credenciales.digito->setReadOnly(true);
    addField(layout, QStringLiteral("Dígito verificador"), _credenciales.digito);
}

// The text fields of this group are read-only whatever the profile, and only the taxpayer kind
// follows applyLocks. Their texts still go through entries() into the saved record.
void Store::addCompanyFields(QVBoxLayout* layout) {
    auto* tipoCaption = new QLabel(QStringLiteral("Tipo Contribuyente"));
    QFont bold = font();
    bold.setBold(true);
    tipoCaption->setFont(bold);
    layout->addWidget(tipoCaption);
    // The first string of each pair is the code that fillFrom sets and entries() reads; the second
    // is what the user sees.
    _empresa.tipo = new Select(
        {{QStringLiteral("1"), QStringLiteral("Natural")}, {QStringLiteral("2"), QStringLiteral("Jurídico")}},
        QStringLiteral("Selecciona uno"));
    _empresa.tipo->setObjectName(QStringLiteral("tipoContribuyente"));
    layout->addWidget(_empresa.tipo);

    _empresa.razonSocial = lineEdit(QStringLiteral("razonSocial"), QStringLiteral("Tienda"));
    _empresa.razonSocial->setReadOnly(true);
    addField(layout, QStringLiteral("Razón Social"), _empresa.razonSocial);

    _empresa.direccion = new QPlainTextEdit;
    _empresa.direccion->setObjectName(QStringLiteral("direccion"));
    _empresa.direccion->setPlaceholderText(QStringLiteral("Ej: Av. Pradera"));
    _empresa.direccion->setReadOnly(true);
    // Room for two lines of text plus 16 pixels: with a line spacing of 17 the box is 50 pixels
    // high. Longer addresses scroll inside it.
    _empresa.direccion->setFixedHeight(_empresa.direccion->fontMetrics().lineSpacing() * 2 + 16);
    addField(layout, QStringLiteral("Dirección Matriz"), _empresa.direccion);

    _empresa.correo = lineEdit(QStringLiteral("correo"), QStringLiteral("facturacion@empresa.com"));
    _empresa.correo->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _empresa.correo->setReadOnly(true);
    addField(layout, QStringLiteral("Correo"), _empresa.correo);

    _empresa.telefono = lineEdit(QStringLiteral("telefono"), QStringLiteral("Ej: 333-4444"));
    _empresa.telefono->setReadOnly(true);
    addField(layout, QStringLiteral("Teléfono"), _empresa.telefono);
}

void Store::addSequenceFields(QVBoxLayout* layout) {
    auto* row = new QGridLayout;
    _numeracion.tienda = lineEdit(QStringLiteral("tienda"), QStringLiteral("0001"));
    // Accepts zero to four digits, so an empty or short text such as \"12\" can still be typed and
    // is left for validar to judge. A fifth digit or a letter is refused at the keyboard.
    _numeracion.tienda->setValidator(pattern(QStringLiteral("\\d{0,4}"), _numeracion.tienda));
    _numeracion.punto = lineEdit(QStringLiteral("punto"), QStringLiteral("001"));
    _numeracion.punto->setValidator(pattern(QStringLiteral("\\d{0,3}"), _numeracion.punto));
    _numeracion.secuencia = lineEdit(QStringLiteral("secuencia"), QStringLiteral("1"));
    _numeracion.errTienda = fieldErrorLabel(QStringLiteral("errorTienda"));
    _numeracion.errPunto = fieldErrorLabel(QStringLiteral("errorPunto"));
    _numeracion.errSecuencia = fieldErrorLabel(QStringLiteral("errorSecuencia"));
    // The sequence's refusal is a sentence: it takes the row's width and the lines it needs.
    _numeracion.errSecuencia->setWordWrap(true);
    // The present height becomes the minimum and the upper limit is lifted, so a short text keeps
    // the label's usual height and a wrapped one can grow.
    _numeracion.errSecuencia->setMinimumHeight(_numeracion.errSecuencia->height());
    _numeracion.errSecuencia->setMaximumHeight(QWIDGETSIZE_MAX);
    // Without this the hidden label could keep its space, leaving a gap under the row while there
    // is no error.
    QSizePolicy sinHueco = _numeracion.errSecuencia->sizePolicy();
    sinHueco.setRetainSizeWhenHidden(false);
    _numeracion.errSecuencia->setSizePolicy(sinHueco);
    row->addWidget(new QLabel(QStringLiteral("Tienda")), 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Punto")), 0, 1);
    row->addWidget(new QLabel(QStringLiteral("Secuencia")), 0, 2);
    row->addWidget(_numeracion.tienda, 1, 0);
    row->addWidget(_numeracion.punto, 1, 1);
    row->addWidget(_numeracion.secuencia, 1, 2);
    row->addWidget(_numeracion.errTienda, 2, 0);
    row->addWidget(_numeracion.errPunto, 2, 1);
    // It sits in a row of its own below the other two errors and spans the three columns, so a
    // long sentence does not widen the sequence column.
    row->addWidget(_numeracion.errSecuencia, 3, 0, 1, 3);
    layout->addLayout(row);
}

void Store::addPrintFields(QVBoxLayout* layout) {
    _impresion.boton = new QToolButton;
    _impresion.boton->setObjectName(QStringLiteral("impresion"));
    _impresion.boton->setText(QStringLiteral("Configuración de impresión"));
    _impresion.boton->setCheckable(true);
    _impresion.boton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _impresion.boton->setArrowType(Qt::RightArrow);
    _impresion.boton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(_impresion.boton);
    _impresion.contenido = new QWidget;
    _impresion.contenido->setObjectName(QStringLiteral("impresionContenido"));
    auto* print = new QGridLayout(_impresion.contenido);
    print->setContentsMargins(0, 0, 0, 0);
    _impresion.ancho = lineEdit(QStringLiteral("ancho"), QStringLiteral("Ej: 56"));
    _impresion.ancho->setInputMethodHints(Qt::ImhDigitsOnly);
    // Only digits can be typed, but their range is not checked here: \"500\" gets through and is
    // left to the checks in validar.
    _impresion.ancho->setValidator(pattern(QStringLiteral("\\d*"), _impresion.ancho));
    _impresion.letra = lineEdit(QStringLiteral("letra"), QStringLiteral("Ej: 7"));
    _impresion.letra->setInputMethodHints(Qt::ImhDigitsOnly);
    _impresion.letra->setValidator(pattern(QStringLiteral("\\d*"), _impresion.letra));
    _impresion.margen = lineEdit(QStringLiteral("margen"), QStringLiteral("Ej: 3"));
    _impresion.margen->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Up to two digits, then optionally a point or comma with at most one decimal. \"12,5\",
    // \"3.\" and an empty text can be typed, \"123\" and \"1,25\" cannot. The upper limit is not
    // part of the pattern, so \"99\" passes here.
    _impresion.margen->setValidator(pattern(QStringLiteral("^\\d{0,2}([.,]\\d?)?$"), _impresion.margen));
    _impresion.errAncho = fieldErrorLabel(QStringLiteral("errorAncho"));
    _impresion.errLetra = fieldErrorLabel(QStringLiteral("errorLetra"));
    _impresion.errMargen = fieldErrorLabel(QStringLiteral("errorMargen"));
    print->addWidget(new QLabel(QStringLiteral("Ancho de papel (mm)")), 0, 0);
    print->addWidget(new QLabel(QStringLiteral("Tamaño de letra")), 0, 1);
    print->addWidget(_impresion.ancho, 1, 0);
    print->addWidget(_impresion.letra, 1, 1);
    print->addWidget(_impresion.errAncho, 2, 0);
    print->addWidget(_impresion.errLetra, 2, 1);
    auto* help1 =
        new QLabel(QStringLiteral("Déjalos vacíos para usar el valor de siempre (56mm / letra 7). Ancho: "
                                  "20-200mm. Tamaño de letra: 3-15."));
    help1->setWordWrap(true);
    print->addWidget(help1, 3, 0, 1, 2);
    print->addWidget(new QLabel(QStringLiteral("Margen izquierdo Windows (mm)")), 4, 0, 1, 2);
    print->addWidget(_impresion.margen, 5, 0, 1, 2);
    print->addWidget(_impresion.errMargen, 6, 0, 1, 2);
    auto* help2 =
        new QLabel(QStringLiteral("Solo al imprimir en Windows. Si se cortan las letras del lado izquierdo, "
                                  "súbelo de a poco (máx. 15mm). Vacío = igual que siempre."));
    help2->setWordWrap(true);
    print->addWidget(help2, 7, 0, 1, 2);
    // Matches the unchecked button and its right arrow. The first toggled signal only comes with a
    // change, so the folded state has to be set by hand.
    _impresion.contenido->setVisible(false);
    // Runs for a click and also when validar checks the button from code, so the arrow and the
    // visible content stay in step.
    connect(_impresion.boton, &QToolButton::toggled, this, [this](bool open) {
        _impresion.contenido->setVisible(open);
        _impresion.boton->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    layout->addWidget(_impresion.contenido);
}

void Store::addActions(Card* card) {
    _acciones.guardar = card->addFooterButton(QStringLiteral("Guardar"), ButtonVariant::outline);
    _acciones.guardar->setObjectName(QStringLiteral("guardar"));
    _acciones.sincronizar = card->addFooterButton(QStringLiteral("Sincronizar"), ButtonVariant::primary);
    _acciones.sincronizar->setObjectName(QStringLiteral("sincronizar"));
    // The bar is a child of the button and in no layout, so it is drawn over the button and
    // setBusy has to give it its geometry.
    _acciones.sincronizando = new QProgressBar(_acciones.sincronizar);
    _acciones.sincronizando->setObjectName(QStringLiteral("sincronizando"));
    // An equal minimum and maximum of 0 makes Qt show a moving busy indicator instead of a
    // percentage.
    _acciones.sincronizando->setRange(0, 0);
    _acciones.sincronizando->setTextVisible(false);
    _acciones.sincronizando->setStyleSheet(
        withPalette(QStringLiteral("QProgressBar::chunk{background:@onFill}")));
    // A child not hidden explicitly would appear together with its button.
    _acciones.sincronizando->hide();

    // The coroutines are static and get a QPointer because the page may be destroyed while they
    // wait; a plain this would then dangle.
    connect(_acciones.guardar, &QPushButton::clicked, this, [this] { guardar(QPointer<Store>(this)); });
    connect(_acciones.sincronizar, &QPushButton::clicked, this,
            [this] { sincronizar(QPointer<Store>(this)); });
}

// Runs on each change of the record. Loading and error are handled first, so the value is only
// dereferenced after both have been ruled out.
void Store::render() {
    const auto& tienda = tiendaController().tienda;
    if (tienda.isLoading()) {
        // Once filled the form stays as typed: a save refreshes the value just before the page closes.
        if (!_filled) _stack->setCurrentWidget(_loading);
        return;
    }
    // An error takes the place of a form already filled too, but the fields keep their text and
    // show again after a later refresh that succeeds.
    if (tienda.hasError()) {
        _error->setText(tienda.error());
        _stack->setCurrentWidget(_error);
        return;
    }
    // With no stored record the form is shown empty for a first save and _filled stays false, so a
    // record that arrives later still fills it. Once it is true, a refresh no longer overwrites
    // what the user typed.
    if (!_filled && *tienda.value()) {
        fillFrom(**tienda.value());
        _filled = true;
    }
    applyLocks();
    _stack->setCurrentIndex(2);
}

// Worked out at each call and not kept, so the answer follows the current profile.
bool Store::fiscalesBloqueados() const {
    return !puedeEditarDatosFiscales(perfilMostrado());
}

void Store::applyLocks() {
    const bool locked = fiscalesBloqueados();
    // Read-only fields can still be selected and copied from, while the select has no such mode
    // here and is disabled. The texts are left alone: a locked field still goes into entries().
    for (QLineEdit* e :
         {_credenciales.identificacion, _numeracion.tienda, _numeracion.punto, _numeracion.secuencia})
        e->setReadOnly(locked);
    _empresa.tipo->setEnabled(!locked);
}

// An empty code brings back the invitation to choose. A code such as \"9\", which is not among the
// options, shows the other text, and entries() still reads it through value().
void Store::setTipoContribuyente(const QString& code) {
    // A kind the select does not offer (a code the enrolment stored) keeps its code and shows as such.
    _empresa.tipo->setPlaceholder(code.isEmpty() ? QStringLiteral("Selecciona uno")
                                                 : QStringLiteral("Sin selección"));
    _empresa.tipo->setValue(code);
}

// Overwrites the fields with the record's values, including text typed but not saved. The password
// field is left untouched, so a password typed before an enrolment is still there for the save.
void Store::fillFrom(const TiendaModel& t, bool trasInscripcion) {
    _empresa.razonSocial->setText(t.razonSocial);
    _empresa.direccion->setPlainText(t.direccion);
    _empresa.telefono->setText(t.telefono);
    _credenciales.identificacion->setText(t.identificacion);
    _credenciales.digito->setText(t.digitoVerificador);
    setTipoContribuyente(t.tipoContribuyente);
    _empresa.correo->setText(t.correo);
    // The stored password is never shown. A layout value the record does not hold keeps the field's
    // text (empty at the first fill).
    if (t.anchoPapelMm) _impresion.ancho->setText(store_print::fmtEntero(t.anchoPapelMm));
    if (t.tamanoLetraBase) _impresion.letra->setText(store_print::fmtEntero(t.tamanoLetraBase));
    if (t.margenIzqMm) _impresion.margen->setText(store_print::fmtMargen(t.margenIzqMm));
    // Exactly three parts, as the sequence is advanced; after an enrolment further parts are left
    // out. Any other split leaves the three fields as they are.
    const std::optional<QStringList> p = partesSecuencial(t.secuencial);
    // A four-part value is ignored at the first fill, but after an enrolment its first three parts
    // go into the fields and the fourth is dropped.
    if (p && (p->size() == 3 || trasInscripcion)) {
        _numeracion.tienda->setText(p->at(0));
        _numeracion.punto->setText(p->at(1));
        _numeracion.secuencia->setText(p->at(2));
    }
    // Taken from the fields and not from t.secuencial, and only after they are set. A later
    // entries().secuencial() then equals it exactly when the user changed nothing, even if the
    // stored text did not split and the fields stayed empty, which gives \"--\".
    _secuencialCargado = entries().secuencial();
}

void Store::setBusy(bool busy) {
    // A count and not a flag, because enrolments can overlap: two presses make it 2, the first to
    // finish leaves 1 and the bar stays, the second brings it to 0. Each setBusy(true) therefore
    // needs exactly one setBusy(false).
    _busy += busy ? 1 : -1;
    const bool shown = _busy > 0;
    _acciones.sincronizar->setProperty("busy", shown);
    _acciones.sincronizar->setText(shown ? QString() : QStringLiteral("Sincronizar"));
    // Computed at each call because the button's size may have changed: a button of 100 by 40
    // gives a bar of 84 by 24, starting at 8, 8.
    _acciones.sincronizando->setGeometry(_acciones.sincronizar->rect().adjusted(8, 8, -8, -8));
    _acciones.sincronizando->setVisible(shown);
}

// Copies the texts exactly as typed, without trimming or checking. The copy lets a coroutine work
// on fixed values while the user goes on typing.
StoreEntries Store::entries() const {
    StoreEntries e;
    e.razonSocial = _empresa.razonSocial->text();
    e.direccion = _empresa.direccion->toPlainText();
    e.telefono = _empresa.telefono->text();
    e.identificacion = _credenciales.identificacion->text();
    e.digitoVerificador = _credenciales.digito->text();
    e.tipoContribuyente = _empresa.tipo->value();
    e.correo = _empresa.correo->text();
    e.tienda = _numeracion.tienda->text();
    e.punto = _numeracion.punto->text();
    e.secuencia = _numeracion.secuencia->text();
    e.ancho = _impresion.ancho->text();
    e.letra = _impresion.letra->text();
    e.margen = _impresion.margen->text();
    e.password = _credenciales.password->text();
    return e;
}

bool Store::validar() {
    // The outer test is for a value not loaded yet, the inner one for a loaded value without a
    // store. Both count as a new store.
    const bool nuevo = !tiendaController().tienda.value() || !*tiendaController().tienda.value();
    const StoreEntries entradas = entries();
    const ErroresDeTienda e = erroresDeTienda(entradas, nuevo);
    // The pointers refer to the local e, so the table must not outlive this call.
    const std::pair<QLabel*, const QString*> campos[] = {
        {_credenciales.errIdentificacion, &e.identificacion},
        {_credenciales.errPassword, &e.password},
        {_numeracion.errTienda, &e.tienda},
        {_numeracion.errPunto, &e.punto},
        {_numeracion.errSecuencia, &e.secuencia},
        {_impresion.errAncho, &e.ancho},
        {_impresion.errLetra, &e.letra},
        {_impresion.errMargen, &e.margen},
    };
    // All eight labels are set on every run, not just the failing ones, so the messages always
    // belong to the current entries.
    for (const auto& [label, mensaje] : campos) showFieldError(label, *mensaje);
    // An error inside the folded section would stay out of sight, so the section is opened. It is
    // never closed here.
    if (store_print::impresionConError(entradas.ancho, entradas.letra, entradas.margen))
        _impresion.boton->setChecked(true);
    return e.ninguno();
}

QCoro::Task<void> Store::guardar(QPointer<Store> self) {
    // The null test has to come first because the others go through self. With a save already
    // running, validar is not called, so a second click neither starts another save nor touches
    // the error labels.
    if (!self || self->_saving || !self->validar()) co_return;
    self->_saving = true;
    // The sequence as loaded goes along with the typed one, so that one left alone can be told
    // from one the user changed.
    QCoro::Task<GuardadoDeTienda> run = guardarTienda(self->entries(), self->_secuencialCargado, enrolment());
    const GuardadoDeTienda r = co_await std::move(run);
    // The page may have been destroyed during the wait. From here on self is only used after this
    // test.
    if (!self) co_return;
    using R = GuardadoDeTienda::Resultado;
    switch (r.resultado) {
        // Both successful outcomes return with _saving still set, so the page that is closing
        // cannot start a second save.
        case R::creada:
            Toast::show(self, ToastKind::success, QStringLiteral("Tienda guardada exitosamente"), QString());
            admin_pages::cerrar(self);
            co_return;
        case R::actualizada:
            Toast::show(self, ToastKind::success, QStringLiteral("Tienda actualizada exitosamente"),
                        QString());
            admin_pages::cerrar(self);
            co_return;
        case R::invalida:
            // The fields say why; nothing was written.
            self->validar();
            break;
        case R::sinPermiso:
            Toast::show(self, ToastKind::error, QStringLiteral("Error"),
                        QStringLiteral("Tu perfil no permite configurar la tienda."));
            break;
        case R::secuenciaRechazada:
            // Set directly because this refusal comes from the save itself and not from
            // erroresDeTienda; the next validar replaces it.
            showFieldError(self->_numeracion.errSecuencia, r.detalle);
            Toast::show(self, ToastKind::error, QStringLiteral("Secuencia no válida"), r.detalle);
            break;
        case R::fallida:
            Toast::show(self, ToastKind::error, QStringLiteral("No se pudo guardar la tienda"), r.detalle);
            break;
    }
    // Reached only by the outcomes that keep the page open, so the user can correct the entries
    // and save again.
    self->_saving = false;
}

// Unlike guardar it neither calls validar nor blocks a second run: the entries go out as typed,
// and the result says what was missing.
QCoro::Task<void> Store::sincronizar(QPointer<Store> self) {
    if (!self) co_return;
    self->setBusy(true);
    QCoro::Task<SincronizacionDeTienda> run = sincronizarTienda(self->entries(), enrolment());
    const SincronizacionDeTienda r = co_await std::move(run);
    // If the page is gone, its button and counter went with it, so there is no busy state to undo.
    if (!self) co_return;
    // Comes before the switch so that every outcome releases the button.
    self->setBusy(false);
    using R = SincronizacionDeTienda::Resultado;
    switch (r.resultado) {
        case R::sincronizada:
            // The flag lets a sequence of more than three parts into the fields. The fill also
            // renews _secuencialCargado, so the enrolled sequence counts as unchanged at the next
            // save.
            self->fillFrom(*r.tienda, true);
            Toast::show(self, ToastKind::success, QStringLiteral("Sincronización exitosa"), QString());
            break;
        case R::sinTienda:
            Toast::show(self, ToastKind::warning, QStringLiteral("No se encontraron datos actualizados"),
                        QStringLiteral("Guarda la tienda y vuelve a sincronizar."));
            break;
        case R::sinClave:
            Toast::show(self, ToastKind::error,
                        QStringLiteral("Ingresa la contraseña administrador web para sincronizar"),
                        QString());
            break;
        case R::rechazada:
            Toast::show(self, ToastKind::error, QStringLiteral("Error en la sincronización: ") + r.detalle,
                        QString());
            break;
        case R::fallida:
            Toast::show(self, ToastKind::error, QStringLiteral("Ocurrió un error inesperado"), r.detalle);
            break;
    }
}
