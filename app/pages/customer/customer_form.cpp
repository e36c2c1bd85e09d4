#include "pages/customer/customer_form.h"

#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "controller/cliente_controller.h"
#include "enum/estado_enum.h"
#include "pages/components/button.h"
#include "pages/components/caption_label.h"
#include "pages/components/dialog.h"
#include "pages/components/field_error.h"
#include "pages/components/icons.h"
#include "pages/components/select.h"
#include "pages/components/snack_bar.h"
#include "pages/components/tone.h"
#include "routes/app_router.h"
#include "service/api/cliente_sincro.h"
#include "service/database.h"
#include "service/storage_run.h"
#include "utils/id_generator.h"
#include "utils/logger.h"

namespace {

bool conUbicacion(const QString& tipoReceptor) {
    return tipoReceptor == u"01" || tipoReceptor == u"03";
}
bool conPais(const QString& tipoReceptor) {
    return conUbicacion(tipoReceptor) || tipoReceptor == u"04";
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

const QRegularExpression& formatoTelefono() {
    static const QRegularExpression re(QStringLiteral("^[0-9]{3,4}-[0-9]{4}$"));
    return re;
}

// actualizarCliente and borrarCliente queue their write without awaiting it; a read runs the queued
// writes first, so once reading the customer back has answered, the write has committed.
QCoro::Task<void> afterQueuedWrite(int64_t id) {
    QCoro::Task<std::optional<ClienteModel>> lectura = Database().obtenerClientePorId(id);
    co_await std::move(lectura);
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
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addStretch();
    QPushButton* cerrarBoton = makeButton(QStringLiteral("Cerrar"), ButtonVariant::ghost, nullptr, "cerrar");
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
    const bool dv = conUbicacion(_tipoReceptor);
    _dv->setEnabled(dv);
    if (!dv) showFieldError(_errDv, QString());
    _ubicacionBox->setVisible(conUbicacion(_tipoReceptor));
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
    bool ok = showFieldError(_errIdentificacion, _identificacion->text().isEmpty()
                                                     ? QStringLiteral("Identificación es requerido")
                                                     : QString());
    ok &= showFieldError(_errNombre, _nombre->text().isEmpty()
                                         ? QStringLiteral("Razon Social/Nombre es requerido")
                                         : QString());
    const QString telefono = _telefono->text();
    ok &= showFieldError(_errTelefono, telefono.isEmpty() ? QStringLiteral("El teléfono es requerido")
                                       : !formatoTelefono().match(telefono).hasMatch()
                                           ? QStringLiteral("Formato inválido. Usa ###-#### o ####-####")
                                           : QString());
    ok &= showFieldError(_errCorreo,
                         _correo->text().isEmpty() ? QStringLiteral("Correo is requirido") : QString());
    if (conUbicacion(_tipoReceptor)) {
        const QString dv = _dv->text();
        ok &= showFieldError(_errDv, dv.isEmpty()     ? QStringLiteral("El dígito verificador es requerido")
                                     : dv.size() != 2 ? QStringLiteral("Debe tener exactamente 2 caracteres")
                                                      : QString());
    } else {
        showFieldError(_errDv, QString());
    }
    return ok;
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
    if (conUbicacion(self->_tipoReceptor)) {
        if (self->_pais.trimmed().isEmpty()) {
            SnackBar::show(self, Tone::error, QStringLiteral("Debes seleccionar o escribir una pais"));
            co_return;
        }
        if (self->_ubicacion.trimmed().isEmpty()) {
            SnackBar::show(self, Tone::error, QStringLiteral("Debes seleccionar o escribir una ubicación"));
            co_return;
        }
    }
    ClienteModel cliente = self->clienteDelFormulario();
    const std::optional<ClienteModel> editado = self->_editado;
    self->_enCurso = true;
    self->_guardar->setEnabled(false);
    QString refusal;
    try {
        // The identification is unique: a clash keeps the form open, with nothing written or sent.
        QCoro::Task<std::vector<ClienteModel>> busqueda =
            Database().obtenerClientesPorCampo(cliente.identificacion);
        const std::vector<ClienteModel> iguales = co_await std::move(busqueda);
        for (const ClienteModel& otro : iguales)
            if (otro.identificacion == cliente.identificacion && (!editado || otro.id != editado->id))
                refusal = QStringLiteral("Ya existe un cliente con la identificación %1.")
                              .arg(cliente.identificacion);
        if (refusal.isEmpty() && !editado) {
            cliente.id = nextClockId();
            cliente.fechaCreacion = QDateTime::currentDateTime();
            QCoro::Task<void> insert = Database().agregarCliente(cliente);
            co_await std::move(insert);
        } else if (refusal.isEmpty()) {
            cliente.id = editado->id;
            cliente.fechaCreacion = editado->fechaCreacion;
            // A customer never sent stays unsent: the database keeps its flag false.
            cliente.esSincronizado = true;
            QCoro::Task<void> update = Database().actualizarCliente(cliente);
            co_await std::move(update);
            co_await afterQueuedWrite(*cliente.id);
        }
    } catch (const DatabaseError& e) {
        refusal =
            e.isUniqueViolation()
                ? QStringLiteral("Ya existe un cliente con la identificación %1.").arg(cliente.identificacion)
                : QStringLiteral("No se pudo guardar el cliente: ") + e.message();
        if (!e.isUniqueViolation())
            appLog().severe(QStringLiteral("Fallo al guardar el cliente"), e.message());
    }
    if (!refusal.isEmpty()) {
        if (self) {
            self->_enCurso = false;
            self->_guardar->setEnabled(true);
            SnackBar::show(self, Tone::error, refusal);
        }
        co_return;
    }
    clienteController().paginaClientes.refresh();
    if (self) self->cerrar();
    if (!editado) sincronizarNuevo(std::move(cliente));
}

namespace {
int g_enviosEnCurso = 0;
}  // namespace

int CustomerForm::enviosEnCurso() {
    return g_enviosEnCurso;
}

QCoro::Task<void> CustomerForm::sincronizarNuevo(ClienteModel cliente) {
    ++g_enviosEnCurso;
    try {
        QCoro::Task<QString> envio = ClienteSincro::procesarCliente(std::move(cliente));
        co_await std::move(envio);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al sincronizar el cliente nuevo"), errorText(e));
    }
    --g_enviosEnCurso;
    clienteController().paginaClientes.refresh();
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
    try {
        QCoro::Task<void> borrado = Database().borrarCliente(*cliente.id);
        co_await std::move(borrado);
        // The list is read again only once the delete has committed.
        co_await afterQueuedWrite(*cliente.id);
        clienteController().paginaClientes.refresh();
        QCoro::Task<PagedResult<ClienteModel>> lista = clienteController().paginaClientes.result();
        co_await std::move(lista);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al borrar el cliente"), errorText(e));
        if (self) {
            self->_enCurso = false;
            SnackBar::show(self, Tone::error,
                           QStringLiteral("No se pudo borrar el cliente: ") + errorText(e));
        }
        co_return;
    }
    if (self) self->cerrar();
}
