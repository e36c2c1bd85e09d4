/*
 * Builds a scrolling form for one customer and stores or deletes that customer through coroutines.
 * The constructor copies the selected customer, if any, into _editado and seeds _elegidos from it;
 * typed values stay in the line edits, while picks from the selects and completers go to
 * _elegidos. clienteDelFormulario joins both into the model that validar checks and guardar
 * stores. Two look-ups fill the countries and locations after construction, and mostrarLookups
 * redraws both fields after each load or pick. guardar and borrar return at once if _enCurso is up
 * when they are called, and close the form on success.
 */
#include "pages/customer/customer_form.h"

#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "controller/cliente_controller.h"
#include "controller/customer_operations.h"
#include "enum/estado_enum.h"
#include "pages/components/back_control.h"
#include "pages/components/button.h"
#include "pages/components/caption_label.h"
#include "pages/components/dialog.h"
#include "pages/components/field_error.h"
#include "pages/components/icons.h"
#include "pages/components/select.h"
#include "pages/components/snack_bar.h"
#include "pages/components/tone.h"
#include "routes/app_router.h"

namespace {

// The country goes with the types that ask for a location, plus "04" (Extranjero), so a foreign
// customer has a country whatever pideUbicacion says of that code.
bool conPais(const QString& tipoReceptor) {
    return pideUbicacion(tipoReceptor) || tipoReceptor == u"04";
}

// Keeps the table's order. The code becomes the option's value and the label its text, so the
// selects report codes such as "02", not "Consumidor Final".
QList<SelectOption> opciones(const QList<QPair<QString, QString>>& tabla) {
    QList<SelectOption> out;
    for (const auto& [codigo, label] : tabla) out.push_back({codigo, label});
    return out;
}

// A completing text field: options containing the typed text (any case), all of them while it
// is empty, and a drop-down arrow that opens the list.
QLineEdit* campoConOpciones(const QString& name, const QString& hint, QCompleter*& completer,
                            QStringListModel*& model, QWidget* owner) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    // The model and the completer belong to owner, not to the line edit. The caller gets both
    // through the reference parameters, to refill the list and to hear what is picked.
    model = new QStringListModel(owner);
    completer = new QCompleter(model, owner);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    edit->setCompleter(completer);
    QAction* abrir = addFieldIcon(edit, QStringLiteral("down"), QLineEdit::TrailingPosition);
    // The lambda copies the completer pointer. Capturing the reference parameter by reference
    // would leave it pointing into the caller's local struct after that call returns.
    QObject::connect(abrir, &QAction::triggered, edit, [edit, completer] {
        // The prefix normally follows typing only, so it is set from the current text first.
        // Without this, a text put in by setText would open the list filtered by an older prefix.
        completer->setCompletionPrefix(edit->text());
        completer->complete();
    });
    return edit;
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. Codes are compared as text: "04" here is what conPais looks for.
const QList<QPair<QString, QString>>& CustomerForm::tiposReceptor() {
    static const QList<QPair<QString, QString>> t{
        {"01", "Contribuyente"}, {"02", "Consumidor Final"}, {"03", "Gobierno"}, {"04", "Extranjero"}};
    return t;
}

// These codes have one digit, unlike the two-digit ones of tiposReceptor; as they are compared as
// text, "1" and "01" are different values.
const QList<QPair<QString, QString>>& CustomerForm::tiposContribuyente() {
    static const QList<QPair<QString, QString>> t{{"1", "Natural"}, {"2", "Juridico"}};
    return t;
}

// _editado is a copy taken once, so a later change of the selection does not reach an open form;
// empty means a new customer, who starts as "02" with the state TipoEstado::act. _elegidos reads
// _editado, so _editado must stay declared before it in the class: members are initialised in
// declaration order.
CustomerForm::CustomerForm(QWidget* parent)
    : QWidget(parent),
      _editado(clienteController().clienteSeleccionado.value()),
      _elegidos{
          .tipoReceptor = _editado ? _editado->tipoReceptor : QStringLiteral("02"),
          .tipoContribuyente = _editado ? _editado->tipoContribuyente.value_or(QString()) : QString(),
          .estado = _editado ? _editado->estado : texto(TipoEstado::act),
          .ubicacion = _editado ? _editado->ubicacionSecuencial.value_or(QString()) : QString(),
          .idUbicacion = _editado ? _editado->idUbicacionGeografica : std::nullopt,
          .pais = _editado ? _editado->pais.value_or(QString()) : QString(),
      } {
    setObjectName(QStringLiteral("CustomerForm"));
    // Must come before the next two calls, which use its widgets. The boxes also have a parent by
    // then; setVisible(true) on a widget without one would open it as a separate window.
    buildForm();
    seguirTipoReceptor();
    mostrarLookups();
    // Both look-ups run side by side once the page is up; each ends only its own loading.
    QTimer::singleShot(0, this, [this] {
        // The form is the timer's context object, so nothing starts if it is destroyed first. From
        // here on each coroutine guards itself with its own QPointer.
        cargarPaises(QPointer<CustomerForm>(this));
        cargarUbicaciones(QPointer<CustomerForm>(this));
    });
}

void CustomerForm::buildForm() {
    // The fields keep the height they need and the form scrolls: at 1280x720 a "Contribuyente" shows
    // its location and country too, which would otherwise be squeezed to a sliver.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("customerFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(content);

    // The order of these calls is the order on screen, as each one appends to the same layout.
    construirCabecera(layout);
    construirCampos(layout);
    construirSelecciones(layout);

    _ubicacion = construirCampoConOpciones(QStringLiteral("Ubicación Geográfica"),
                                           QStringLiteral("cargandoUbicaciones"), QStringLiteral("ubicacion"),
                                           QStringLiteral("Selecciona o escribe una ubicación"));
    // The overload is named because QCompleter::activated also exists with a QModelIndex. The text
    // is the whole option, "nombre / secuencial", which elegirUbicacion needs for its exact match.
    connect(_ubicacion.completer, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& opcion) { elegirUbicacion(opcion); });
    layout->addWidget(_ubicacion.box);

    _pais = construirCampoConOpciones(QStringLiteral("País"), QStringLiteral("cargandoPaises"),
                                      QStringLiteral("pais"), QStringLiteral("Selecciona o escribe un país"));
    connect(_pais.completer, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& opcion) { elegirPais(opcion); });
    layout->addWidget(_pais.box);

    layout->addStretch();
    construirBotones(layout);
}

void CustomerForm::construirCabecera(QVBoxLayout* layout) {
    auto* top = new QHBoxLayout;
    top->addStretch();
    QPushButton* cerrarBoton = makeButton(QStringLiteral("Cerrar"), ButtonVariant::ghost, nullptr, "cerrar");
    markBackControl(cerrarBoton);
    connect(cerrarBoton, &QPushButton::clicked, this, &CustomerForm::cerrar);
    top->addWidget(cerrarBoton);
    layout->addLayout(top);
}

void CustomerForm::construirCampos(QVBoxLayout* layout) {
    // A new customer is read as a default ClienteModel, so the fields below need no separate case
    // for it.
    const ClienteModel c = _editado.value_or(ClienteModel{});
    // Adds the title, the edit and its error label under each other and hands the label back
    // through error. The label's object name is derived from the field's: "correo" gives
    // "error_correo".
    const auto field = [&](const QString& label, const QString& name, const QString& placeholder,
                           const QString& value, QLabel*& error) {
        layout->addWidget(new QLabel(label));
        auto* edit = new QLineEdit(value);
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        layout->addWidget(edit);
        error = fieldErrorLabel(QStringLiteral("error_") + name);
        layout->addWidget(error);
        return edit;
    };
    Campos& f = _campos;
    f.identificacion =
        field("Identificación", "identificacion", "Ej: CI/RUC", c.identificacion, f.errIdentificacion);
    f.nombre = field("Razon Social/Nombre", "nombre", "Ej: Cliente", c.nombre, f.errNombre);
    f.telefono = field("Teléfono", "telefono", "Ej: 022-2222 o 0222-2222", c.telefono.value_or(QString()),
                       f.errTelefono);
    f.correo = field("Correo", "correo", "cliente@correo.com", c.correo.value_or(QString()), f.errCorreo);
    // A hint only picks the keyboard on devices with an on-screen one; it does not reject other
    // characters, so the text still has to pass validar.
    f.correo->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // The helper makes an error label for each field, but validar has no message for the address,
    // so this pointer is not kept.
    QLabel* sinError = nullptr;
    f.direccion = field("Dirección", "direccion", "Ej: Calle A", c.direccion.value_or(QString()), sinError);
    // The length is set before the text, and never below what is stored: a stored check digit of three
    // characters opens whole, so "Guardar" cannot write a cut one.
    const QString dvGuardado = c.dv.value_or(QString());
    f.dv = field("Dígito Verificador", "dv", "Ej: 00", QString(), f.errDv);
    // With nothing stored this is max(2, 0) = 2; with "123" stored it is max(2, 3) = 3.
    // setMaxLength cuts a text already in the field, hence the empty start.
    f.dv->setMaxLength(std::max(2, int(dvGuardado.size())));
    f.dv->setText(dvGuardado);
    f.dv->setInputMethodHints(Qt::ImhDigitsOnly);
}

void CustomerForm::construirSelecciones(QVBoxLayout* layout) {
    auto* selects = new QGridLayout;
    selects->addWidget(captionLabel(QStringLiteral("Tipo Contribuyente")), 0, 0);
    selects->addWidget(captionLabel(QStringLiteral("Tipo Receptor")), 0, 1);
    selects->addWidget(captionLabel(QStringLiteral("Estado")), 0, 2);
    _selects.contribuyente = new Select(opciones(tiposContribuyente()), QStringLiteral("Selecciona uno"));
    _selects.contribuyente->setObjectName(QStringLiteral("tipoContribuyente"));
    _selects.receptor = new Select(opciones(tiposReceptor()), QStringLiteral("Selecciona uno"));
    _selects.receptor->setObjectName(QStringLiteral("tipoReceptor"));
    _selects.estado = new Select(opcionesDeEstado(), QStringLiteral("Selecciona el estado"));
    _selects.estado->setObjectName(QStringLiteral("estado"));
    // The stored values are set before the signals are connected, so filling the selects does not
    // run the handlers below. A new customer's selects get no value here, though _elegidos already
    // holds defaults that are saved if nothing is picked.
    if (_editado) {
        _selects.contribuyente->setValue(_elegidos.tipoContribuyente);
        _selects.receptor->setValue(_elegidos.tipoReceptor);
        _selects.estado->setValue(_elegidos.estado);
    }
    // Only a pick changes a value: a stored code that is not offered stays until then.
    connect(_selects.contribuyente, &Select::valueChanged, this, [this](const QString& v) {
        if (!v.isEmpty()) _elegidos.tipoContribuyente = v;
    });
    connect(_selects.receptor, &Select::valueChanged, this, [this](const QString& v) {
        if (v.isEmpty()) return;
        _elegidos.tipoReceptor = v;
        // The new type decides which fields apply, so they are updated at once and not only when
        // saving.
        seguirTipoReceptor();
    });
    connect(_selects.estado, &Select::valueChanged, this, [this](const QString& v) {
        if (!v.isEmpty()) _elegidos.estado = v;
    });
    selects->addWidget(_selects.contribuyente, 1, 0);
    selects->addWidget(_selects.receptor, 1, 1);
    selects->addWidget(_selects.estado, 1, 2);
    layout->addLayout(selects);
}

CustomerForm::CampoConOpciones CustomerForm::construirCampoConOpciones(const QString& titulo,
                                                                       const QString& nombreCargando,
                                                                       const QString& nombre,
                                                                       const QString& hint) {
    // Holds plain pointers only, so returning it by value is cheap and leaves the widgets where
    // they are. The box has no parent until the caller adds it to a layout.
    CampoConOpciones f;
    f.box = new QWidget;
    auto* box = new QVBoxLayout(f.box);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(captionLabel(titulo));
    f.cargando = new QProgressBar;
    f.cargando->setObjectName(nombreCargando);
    // An equal minimum and maximum of 0 makes the bar show activity without a percentage, as the
    // length of the fetch is not known.
    f.cargando->setRange(0, 0);
    box->addWidget(f.cargando);
    f.campo = campoConOpciones(nombre, hint, f.completer, f.modelo, this);
    box->addWidget(f.campo);
    f.error = fieldErrorLabel(QStringLiteral("error_") + nombre);
    box->addWidget(f.error);
    return f;
}

void CustomerForm::construirBotones(QVBoxLayout* layout) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Deleting is offered only for an existing customer; borrar checks this again, along with the
    // id.
    if (_editado) {
        QPushButton* borrarBoton =
            makeButton(QStringLiteral("Borrar"), ButtonVariant::destructive, nullptr, "borrar");
        connect(borrarBoton, &QPushButton::clicked, this, [this] { borrar(QPointer<CustomerForm>(this)); });
        buttons->addWidget(borrarBoton);
    }
    _guardar = makeButton(QStringLiteral("Guardar cambios"), ButtonVariant::primary, nullptr, "guardar");
    connect(_guardar, &QPushButton::clicked, this, [this] { guardar(QPointer<CustomerForm>(this)); });
    buttons->addWidget(_guardar);
    layout->addLayout(buttons);
}

// Runs at construction and after each pick of a type. It changes only what is enabled or shown: a
// disabled check digit or a hidden location or country keeps its value, and clienteDelFormulario
// still copies it.
void CustomerForm::seguirTipoReceptor() {
    const bool dv = pideUbicacion(_elegidos.tipoReceptor);
    _campos.dv->setEnabled(dv);
    // An error left from an earlier validar would otherwise stay beside a field that can no longer
    // be edited.
    if (!dv) showFieldError(_campos.errDv, QString());
    _ubicacion.box->setVisible(pideUbicacion(_elegidos.tipoReceptor));
    _pais.box->setVisible(conPais(_elegidos.tipoReceptor));
}

// Redraws both fields from the loading flags, the fetched lists and _elegidos. It can run at any
// time and in any order of the two loads, since each field depends on its own flag and list.
void CustomerForm::mostrarLookups() {
    _ubicacion.cargando->setVisible(_ubicacionesCargando);
    _ubicacion.campo->setVisible(!_ubicacionesCargando);
    _pais.cargando->setVisible(_paisesCargando);
    _pais.campo->setVisible(!_paisesCargando);

    _ubicacion.modelo->setStringList(ubicacionOpciones());
    _pais.modelo->setStringList(paisOpciones());
    // Written only when something is chosen, so that the end of the other look-up does not wipe
    // what the user is typing into a field without a choice.
    if (!_elegidos.ubicacion.isEmpty()) _ubicacion.campo->setText(_elegidos.ubicacion);
    if (!_elegidos.pais.isEmpty()) {
        // _elegidos holds the country's code, but the field shows its name. While the list is
        // loading, or when the code is not in it, the name stays empty and the field is blank, yet
        // the code itself is kept.
        QString nombre;
        for (const PaisOpcion& p : _paises)
            if (p.codigo == _elegidos.pais) {
                nombre = p.nombre;
                break;
            }
        _pais.campo->setText(nombre);
    }
    // Both messages follow the chosen value in _elegidos, not the text in the field, so they are
    // already set for a new customer when the form opens and go away with a pick.
    showFieldError(_ubicacion.error, _elegidos.ubicacion.trimmed().isEmpty()
                                         ? QStringLiteral("Debes seleccionar o escribir una ubicación")
                                         : QString());
    showFieldError(_pais.error, _elegidos.pais.trimmed().isEmpty()
                                    ? QStringLiteral("Debes seleccionar o escribir un país")
                                    : QString());
}

// Option i must stay the text of _paises[i], because elegirPais uses the position found here as an
// index into that vector. Filtering or sorting only this list would pick the wrong country.
QStringList CustomerForm::paisOpciones() const {
    QStringList out;
    for (const PaisOpcion& p : _paises) out << p.nombre + QStringLiteral(" / ") + p.codigo;
    return out;
}

// Keeps the same order as _ubicaciones, on which elegirUbicacion relies in the same way.
QStringList CustomerForm::ubicacionOpciones() const {
    QStringList out;
    for (const UbicacionOpcion& u : _ubicaciones) out << u.nombre + QStringLiteral(" / ") + u.secuencial;
    return out;
}

// Needs the full option text: for a country named "Panamá" with code "PA" that is "Panamá / PA",
// and "Panamá" alone returns false and changes nothing. If two options read the same, the first
// one is taken.
bool CustomerForm::elegirPais(const QString& opcion) {
    const qsizetype i = paisOpciones().indexOf(opcion);
    if (i < 0) return false;
    _elegidos.pais = _paises[size_t(i)].codigo;
    mostrarLookups();
    return true;
}

bool CustomerForm::elegirUbicacion(const QString& opcion) {
    const qsizetype i = ubicacionOpciones().indexOf(opcion);
    if (i < 0) return false;
    const UbicacionOpcion& u = _ubicaciones[size_t(i)];
    // Unlike the country, which keeps only its code, the location keeps the whole option text, and
    // that text is what goes into ubicacionSecuencial.
    _elegidos.ubicacion = opcion;
    bool ok = false;
    const qlonglong id = u.id.toLongLong(&ok);
    // An id that is not a whole number clears the stored one, so the id of the previous location
    // never stays beside the new text.
    _elegidos.idUbicacion = ok ? std::optional<int64_t>(id) : std::nullopt;
    mostrarLookups();
    return true;
}

// Static with a QPointer by value: the copy lives in the coroutine and turns null if the form is
// destroyed during the fetch, where a plain this would dangle.
QCoro::Task<void> CustomerForm::cargarPaises(QPointer<CustomerForm> self) {
    QCoro::Task<std::vector<PaisOpcion>> pedida = LookupService::fetchPaises();
    std::vector<PaisOpcion> paises = co_await std::move(pedida);
    if (!self) co_return;
    self->_paises = std::move(paises);
    // The flag is lowered before mostrarLookups, which reads it to swap the bar for the field.
    self->_paisesCargando = false;
    self->mostrarLookups();
}

QCoro::Task<void> CustomerForm::cargarUbicaciones(QPointer<CustomerForm> self) {
    QCoro::Task<std::vector<UbicacionOpcion>> pedida = LookupService::fetchUbicaciones();
    std::vector<UbicacionOpcion> ubicaciones = co_await std::move(pedida);
    // The user may have closed the form while the list was on its way; the result is then dropped.
    if (!self) co_return;
    self->_ubicaciones = std::move(ubicaciones);
    self->_ubicacionesCargando = false;
    self->mostrarLookups();
}

// Checks the same model that guardar stores. All five labels are written each time, so a corrected
// field loses its old message. A missing country or location is not reported here but by the
// result of guardarCliente.
bool CustomerForm::validar() {
    const ErroresDeCliente e = erroresDeCliente(clienteDelFormulario());
    showFieldError(_campos.errIdentificacion, e.identificacion);
    showFieldError(_campos.errNombre, e.nombre);
    showFieldError(_campos.errTelefono, e.telefono);
    showFieldError(_campos.errCorreo, e.correo);
    showFieldError(_campos.errDv, e.dv);
    return e.ninguno();
}

// The id is not filled in, which is why guardar passes _editado along with this model. An empty
// optional field, such as the phone, becomes an empty string and not an absent value.
ClienteModel CustomerForm::clienteDelFormulario() const {
    ClienteModel c;
    c.nombre = _campos.nombre->text();
    c.telefono = _campos.telefono->text();
    c.identificacion = _campos.identificacion->text();
    c.direccion = _campos.direccion->text();
    c.correo = _campos.correo->text();
    c.dv = _campos.dv->text();
    c.estado = _elegidos.estado;
    c.tipoReceptor = _elegidos.tipoReceptor;
    c.tipoContribuyente = _elegidos.tipoContribuyente;
    c.ubicacionSecuencial = _elegidos.ubicacion;
    c.pais = _elegidos.pais;
    c.idUbicacionGeografica = _elegidos.idUbicacion;
    return c;
}

void CustomerForm::cerrar() {
    AppRouter::back(this);
}

QCoro::Task<void> CustomerForm::guardar(QPointer<CustomerForm> self) {
    // The order matters: self is tested before it is used, and validar comes last because it
    // writes the error labels, which a call during a running save should leave alone.
    if (!self || self->_enCurso || !self->validar()) co_return;
    // A copy held by the coroutine, so edits made while the save runs do not change what is stored
    // or the identification named in the message below.
    const ClienteModel cliente = self->clienteDelFormulario();
    // Raised before the await, because the event loop runs while the coroutine is suspended and
    // another click can arrive then.
    self->_enCurso = true;
    self->_guardar->setEnabled(false);
    QCoro::Task<GuardadoDeCliente> guardando = guardarCliente(cliente, self->_editado);
    const GuardadoDeCliente guardado = co_await std::move(guardando);
    if (!self) co_return;
    using R = GuardadoDeCliente::Resultado;
    // On success _enCurso stays up and the button stays disabled, so the form takes no second save
    // while it closes.
    if (guardado.resultado == R::guardado) {
        self->cerrar();
        co_return;
    }
    // Every other result leaves the form open with its contents, ready for another try.
    self->_enCurso = false;
    self->_guardar->setEnabled(true);
    switch (guardado.resultado) {
        case R::sinPais:
            SnackBar::show(self, Tone::error, QStringLiteral("Debes seleccionar o escribir una pais"));
            break;
        case R::sinUbicacion:
            SnackBar::show(self, Tone::error, QStringLiteral("Debes seleccionar o escribir una ubicación"));
            break;
        case R::identificacionRepetida:
            SnackBar::show(
                self, Tone::error,
                QStringLiteral("Ya existe un cliente con la identificación %1.").arg(cliente.identificacion));
            break;
        case R::fallido:
            SnackBar::show(self, Tone::error,
                           QStringLiteral("No se pudo guardar el cliente: ") + guardado.detalle);
            break;
        // guardado has already returned above, so it never reaches this switch.
        case R::guardado:
        case R::invalido:  // the fields already show why
            break;
    }
}

QCoro::Task<void> CustomerForm::borrar(QPointer<CustomerForm> self) {
    // The id check also covers the dereference of cliente.id further down; a customer without an
    // id cannot be deleted.
    if (!self || self->_enCurso || !self->_editado || !self->_editado->id) co_return;
    // Copied because the form, and _editado with it, may be gone once the dialog is answered.
    const ClienteModel cliente = *self->_editado;
    // Both values go into one arg call, which replaces %1 and %2 in a single pass. With two
    // chained calls, a name containing "%2" would itself be filled in.
    QCoro::Task<bool> pregunta =
        Dialog::confirm(self, QStringLiteral("Eliminar cliente"),
                        QStringLiteral("¿Eliminar al cliente %1 (%2)? Esta acción no se puede deshacer.")
                            .arg(cliente.nombre, cliente.identificacion),
                        QStringLiteral("Cancelar"), QStringLiteral("Eliminar"));
    const bool confirmado = co_await std::move(pregunta);
    if (!confirmado || !self) co_return;
    // Raised only after the answer, so a cancelled dialog leaves nothing to reset.
    self->_enCurso = true;
    QCoro::Task<BorradoDeCliente> borrando = borrarCliente(*cliente.id);
    const BorradoDeCliente borrado = co_await std::move(borrando);
    if (!self) co_return;
    if (borrado.resultado == BorradoDeCliente::Resultado::borrado) {
        self->cerrar();
        co_return;
    }
    // Lowered only on failure, so that the user can try again; after a deletion the form is
    // closing and the flag stays up.
    self->_enCurso = false;
    SnackBar::show(self, Tone::error, QStringLiteral("No se pudo borrar el cliente: ") + borrado.detalle);
}
