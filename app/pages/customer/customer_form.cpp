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

bool conPais(const QString& tipoReceptor) {
    return pideUbicacion(tipoReceptor) || tipoReceptor == u"04";
}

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
    model = new QStringListModel(owner);
    completer = new QCompleter(model, owner);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    edit->setCompleter(completer);
    QAction* abrir = addFieldIcon(edit, QStringLiteral("down"), QLineEdit::TrailingPosition);
    QObject::connect(abrir, &QAction::triggered, edit, [edit, completer] {
        completer->setCompletionPrefix(edit->text());
        completer->complete();
    });
    return edit;
}

}  // namespace

const QList<QPair<QString, QString>>& CustomerForm::tiposReceptor() {
    static const QList<QPair<QString, QString>> t{
        {"01", "Contribuyente"}, {"02", "Consumidor Final"}, {"03", "Gobierno"}, {"04", "Extranjero"}};
    return t;
}

const QList<QPair<QString, QString>>& CustomerForm::tiposContribuyente() {
    static const QList<QPair<QString, QString>> t{{"1", "Natural"}, {"2", "Juridico"}};
    return t;
}

CustomerForm::CustomerForm(QWidget* parent)
    : QWidget(parent),
      _editado(clienteController().clienteSeleccionado.value()),
      _tipoReceptor(_editado ? _editado->tipoReceptor : QStringLiteral("02")),
      _tipoContribuyente(_editado ? _editado->tipoContribuyente.value_or(QString()) : QString()),
      _estado(_editado ? _editado->estado : texto(TipoEstado::act)),
      _ubicacion(_editado ? _editado->ubicacionSecuencial.value_or(QString()) : QString()),
      _idUbicacion(_editado ? _editado->idUbicacionGeografica : std::nullopt),
      _pais(_editado ? _editado->pais.value_or(QString()) : QString()) {
    setObjectName(QStringLiteral("CustomerForm"));
    buildForm();
    seguirTipoReceptor();
    mostrarLookups();
    // Both look-ups run side by side once the page is up; each ends only its own loading.
    QTimer::singleShot(0, this, [this] {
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

    auto* top = new QHBoxLayout;
    top->addStretch();
    QPushButton* cerrarBoton = makeButton(QStringLiteral("Cerrar"), ButtonVariant::ghost, nullptr, "cerrar");
    markBackControl(cerrarBoton);
    connect(cerrarBoton, &QPushButton::clicked, this, &CustomerForm::cerrar);
    top->addWidget(cerrarBoton);
    layout->addLayout(top);

    const ClienteModel c = _editado.value_or(ClienteModel{});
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
    _identificacion =
        field("Identificación", "identificacion", "Ej: CI/RUC", c.identificacion, _errIdentificacion);
    _nombre = field("Razon Social/Nombre", "nombre", "Ej: Cliente", c.nombre, _errNombre);
    _telefono = field("Teléfono", "telefono", "Ej: 022-2222 o 0222-2222", c.telefono.value_or(QString()),
                      _errTelefono);
    _correo = field("Correo", "correo", "cliente@correo.com", c.correo.value_or(QString()), _errCorreo);
    _correo->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    QLabel* sinError = nullptr;
    _direccion = field("Dirección", "direccion", "Ej: Calle A", c.direccion.value_or(QString()), sinError);
    // The length is set before the text, and never below what is stored: a stored check digit of three
    // characters opens whole, so "Guardar" cannot write a cut one.
    const QString dvGuardado = c.dv.value_or(QString());
    _dv = field("Dígito Verificador", "dv", "Ej: 00", QString(), _errDv);
    _dv->setMaxLength(std::max(2, int(dvGuardado.size())));
    _dv->setText(dvGuardado);
    _dv->setInputMethodHints(Qt::ImhDigitsOnly);

    auto* selects = new QGridLayout;
    selects->addWidget(captionLabel(QStringLiteral("Tipo Contribuyente")), 0, 0);
    selects->addWidget(captionLabel(QStringLiteral("Tipo Receptor")), 0, 1);
    selects->addWidget(captionLabel(QStringLiteral("Estado")), 0, 2);
    _selContribuyente = new Select(opciones(tiposContribuyente()), QStringLiteral("Selecciona uno"));
    _selContribuyente->setObjectName(QStringLiteral("tipoContribuyente"));
    _selReceptor = new Select(opciones(tiposReceptor()), QStringLiteral("Selecciona uno"));
    _selReceptor->setObjectName(QStringLiteral("tipoReceptor"));
    _selEstado = new Select(opcionesDeEstado(), QStringLiteral("Selecciona el estado"));
    _selEstado->setObjectName(QStringLiteral("estado"));
    if (_editado) {
        _selContribuyente->setValue(_tipoContribuyente);
        _selReceptor->setValue(_tipoReceptor);
        _selEstado->setValue(_estado);
    }
    // Only a pick changes a value: a stored code that is not offered stays until then.
    connect(_selContribuyente, &Select::valueChanged, this, [this](const QString& v) {
        if (!v.isEmpty()) _tipoContribuyente = v;
    });
    connect(_selReceptor, &Select::valueChanged, this, [this](const QString& v) {
        if (v.isEmpty()) return;
        _tipoReceptor = v;
        seguirTipoReceptor();
    });
    connect(_selEstado, &Select::valueChanged, this, [this](const QString& v) {
        if (!v.isEmpty()) _estado = v;
    });
    selects->addWidget(_selContribuyente, 1, 0);
    selects->addWidget(_selReceptor, 1, 1);
    selects->addWidget(_selEstado, 1, 2);
    layout->addLayout(selects);

    _ubicacionBox = new QWidget;
    auto* ubicacion = new QVBoxLayout(_ubicacionBox);
    ubicacion->setContentsMargins(0, 0, 0, 0);
    ubicacion->addWidget(captionLabel(QStringLiteral("Ubicación Geográfica")));
    _ubicacionCargando = new QProgressBar;
    _ubicacionCargando->setObjectName(QStringLiteral("cargandoUbicaciones"));
    _ubicacionCargando->setRange(0, 0);
    ubicacion->addWidget(_ubicacionCargando);
    _ubicacionCampo = campoConOpciones("ubicacion", "Selecciona o escribe una ubicación", _ubicacionCompleter,
                                       _ubicacionModelo, this);
    ubicacion->addWidget(_ubicacionCampo);
    _errUbicacion = fieldErrorLabel(QStringLiteral("error_ubicacion"));
    ubicacion->addWidget(_errUbicacion);
    connect(_ubicacionCompleter, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& opcion) { elegirUbicacion(opcion); });
    layout->addWidget(_ubicacionBox);

    _paisBox = new QWidget;
    auto* pais = new QVBoxLayout(_paisBox);
    pais->setContentsMargins(0, 0, 0, 0);
    pais->addWidget(captionLabel(QStringLiteral("País")));
    _paisCargando = new QProgressBar;
    _paisCargando->setObjectName(QStringLiteral("cargandoPaises"));
    _paisCargando->setRange(0, 0);
    pais->addWidget(_paisCargando);
    _paisCampo = campoConOpciones("pais", "Selecciona o escribe un país", _paisCompleter, _paisModelo, this);
    pais->addWidget(_paisCampo);
    _errPais = fieldErrorLabel(QStringLiteral("error_pais"));
    pais->addWidget(_errPais);
    connect(_paisCompleter, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& opcion) { elegirPais(opcion); });
    layout->addWidget(_paisBox);

    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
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

void CustomerForm::seguirTipoReceptor() {
    const bool dv = pideUbicacion(_tipoReceptor);
    _dv->setEnabled(dv);
    if (!dv) showFieldError(_errDv, QString());
    _ubicacionBox->setVisible(pideUbicacion(_tipoReceptor));
    _paisBox->setVisible(conPais(_tipoReceptor));
}

void CustomerForm::mostrarLookups() {
    _ubicacionCargando->setVisible(_ubicacionesCargando);
    _ubicacionCampo->setVisible(!_ubicacionesCargando);
    _paisCargando->setVisible(_paisesCargando);
    _paisCampo->setVisible(!_paisesCargando);

    _ubicacionModelo->setStringList(ubicacionOpciones());
    _paisModelo->setStringList(paisOpciones());
    if (!_ubicacion.isEmpty()) _ubicacionCampo->setText(_ubicacion);
    if (!_pais.isEmpty()) {
        QString nombre;
        for (const PaisOpcion& p : _paises)
            if (p.codigo == _pais) {
                nombre = p.nombre;
                break;
            }
        _paisCampo->setText(nombre);
    }
    showFieldError(_errUbicacion, _ubicacion.trimmed().isEmpty()
                                      ? QStringLiteral("Debes seleccionar o escribir una ubicación")
                                      : QString());
    showFieldError(_errPais, _pais.trimmed().isEmpty()
                                 ? QStringLiteral("Debes seleccionar o escribir un país")
                                 : QString());
}

QStringList CustomerForm::paisOpciones() const {
    QStringList out;
    for (const PaisOpcion& p : _paises) out << p.nombre + QStringLiteral(" / ") + p.codigo;
    return out;
}

QStringList CustomerForm::ubicacionOpciones() const {
    QStringList out;
    for (const UbicacionOpcion& u : _ubicaciones) out << u.nombre + QStringLiteral(" / ") + u.secuencial;
    return out;
}

bool CustomerForm::elegirPais(const QString& opcion) {
    const qsizetype i = paisOpciones().indexOf(opcion);
    if (i < 0) return false;
    _pais = _paises[size_t(i)].codigo;
    mostrarLookups();
    return true;
}

bool CustomerForm::elegirUbicacion(const QString& opcion) {
    const qsizetype i = ubicacionOpciones().indexOf(opcion);
    if (i < 0) return false;
    const UbicacionOpcion& u = _ubicaciones[size_t(i)];
    _ubicacion = opcion;
    bool ok = false;
    const qlonglong id = u.id.toLongLong(&ok);
    _idUbicacion = ok ? std::optional<int64_t>(id) : std::nullopt;
    mostrarLookups();
    return true;
}

QCoro::Task<void> CustomerForm::cargarPaises(QPointer<CustomerForm> self) {
    QCoro::Task<std::vector<PaisOpcion>> pedida = LookupService::fetchPaises();
    std::vector<PaisOpcion> paises = co_await std::move(pedida);
    if (!self) co_return;
    self->_paises = std::move(paises);
    self->_paisesCargando = false;
    self->mostrarLookups();
}

QCoro::Task<void> CustomerForm::cargarUbicaciones(QPointer<CustomerForm> self) {
    QCoro::Task<std::vector<UbicacionOpcion>> pedida = LookupService::fetchUbicaciones();
    std::vector<UbicacionOpcion> ubicaciones = co_await std::move(pedida);
    if (!self) co_return;
    self->_ubicaciones = std::move(ubicaciones);
    self->_ubicacionesCargando = false;
    self->mostrarLookups();
}

bool CustomerForm::validar() {
    const ErroresDeCliente e = erroresDeCliente(clienteDelFormulario());
    showFieldError(_errIdentificacion, e.identificacion);
    showFieldError(_errNombre, e.nombre);
    showFieldError(_errTelefono, e.telefono);
    showFieldError(_errCorreo, e.correo);
    showFieldError(_errDv, e.dv);
    return e.ninguno();
}

ClienteModel CustomerForm::clienteDelFormulario() const {
    ClienteModel c;
    c.nombre = _nombre->text();
    c.telefono = _telefono->text();
    c.identificacion = _identificacion->text();
    c.direccion = _direccion->text();
    c.correo = _correo->text();
    c.dv = _dv->text();
    c.estado = _estado;
    c.tipoReceptor = _tipoReceptor;
    c.tipoContribuyente = _tipoContribuyente;
    c.ubicacionSecuencial = _ubicacion;
    c.pais = _pais;
    c.idUbicacionGeografica = _idUbicacion;
    return c;
}

void CustomerForm::cerrar() {
    AppRouter::back(this);
}

QCoro::Task<void> CustomerForm::guardar(QPointer<CustomerForm> self) {
    if (!self || self->_enCurso || !self->validar()) co_return;
    const ClienteModel cliente = self->clienteDelFormulario();
    self->_enCurso = true;
    self->_guardar->setEnabled(false);
    QCoro::Task<GuardadoDeCliente> guardando = guardarCliente(cliente, self->_editado);
    const GuardadoDeCliente guardado = co_await std::move(guardando);
    if (!self) co_return;
    using R = GuardadoDeCliente::Resultado;
    if (guardado.resultado == R::guardado) {
        self->cerrar();
        co_return;
    }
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
        case R::guardado:
        case R::invalido:  // the fields already show why
            break;
    }
}

QCoro::Task<void> CustomerForm::borrar(QPointer<CustomerForm> self) {
    if (!self || self->_enCurso || !self->_editado || !self->_editado->id) co_return;
    const ClienteModel cliente = *self->_editado;
    QCoro::Task<bool> pregunta =
        Dialog::confirm(self, QStringLiteral("Eliminar cliente"),
                        QStringLiteral("¿Eliminar al cliente %1 (%2)? Esta acción no se puede deshacer.")
                            .arg(cliente.nombre, cliente.identificacion),
                        QStringLiteral("Cancelar"), QStringLiteral("Eliminar"));
    const bool confirmado = co_await std::move(pregunta);
    if (!confirmado || !self) co_return;
    self->_enCurso = true;
    QCoro::Task<BorradoDeCliente> borrando = borrarCliente(*cliente.id);
    const BorradoDeCliente borrado = co_await std::move(borrando);
    if (!self) co_return;
    if (borrado.resultado == BorradoDeCliente::Resultado::borrado) {
        self->cerrar();
        co_return;
    }
    self->_enCurso = false;
    SnackBar::show(self, Tone::error, QStringLiteral("No se pudo borrar el cliente: ") + borrado.detalle);
}
