/*
 * Lets an administrator add, edit or delete a user, once it is known whether users exist and who
 * is signed in. The constructor sets up a stack of pages and starts contarUsuarios(); its result
 * and each session change lead to render(), which picks the blank, failure, refusal or form page
 * and builds the form when first needed. Picks in the selects go to _estado and _perfil, while the
 * other entries stay in their fields until datosDelFormulario() gathers them. guardar() and
 * borrar() are coroutines that share _enCurso, so only one of them runs at a time, and each checks
 * after its wait that the form still exists.
 */
#include "pages/users/user_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/auth_controller.h"
#include "controller/usuario_controller.h"
#include "enum/estado_enum.h"
#include "enum/perfil_enum.h"
#include "pages/components/back_control.h"
#include "pages/components/button.h"
#include "pages/components/caption_label.h"
#include "pages/components/field_error.h"
#include "pages/components/select.h"
#include "pages/components/toast.h"
#include "pages/components/tone.h"
#include "pages/users/page_seams.h"
#include "utils/logger.h"

namespace {

const QString kSinPermiso = QStringLiteral("No tienes permiso para ver esta página.");
const QString kAccionNoPermitida = QStringLiteral("Tu perfil no permite esta acción.");

// Shows `message` under its field, or hides it when empty; true when there is no message.

// The option a closed select shows for a stored state or profile.
// The first user of a shop can only be its active Super Admin: a lower profile or a deactivated
// state would lock the owner out for good.
const QString kNotaPrimerUsuario = QStringLiteral(
    "El primer usuario es el Super Admin de la tienda y queda activo: solo él podrá crear otro "
    "Super Admin y cambiar la identificación y la secuencia de la tienda.");

// Any stored state other than the deactivated one is shown as active. This is for display only;
// the stored text stays in _estado.
QString estadoMostrado(const QString& estado) {
    return estado == texto(TipoEstado::des) ? texto(TipoEstado::des) : texto(TipoEstado::act);
}
// A profile that is neither "Super Admin" nor "Admin" is shown as "User", the lowest one, so an
// unknown text never looks like more rights.
QString perfilMostradoEnSelect(const QString& perfil) {
    if (perfil == texto(TipoPerfil::superAdmin) || perfil == texto(TipoPerfil::admin)) return perfil;
    return texto(TipoPerfil::user);
}

}  // namespace

// The selected user is copied once, so a later selection elsewhere does not change whom this form
// edits. Members are initialised in the order the class declares them: _editado has to stay
// declared before _estado and _perfil, which read it here.
UserForm::UserForm(QWidget* parent)
    : QWidget(parent),
      _editado(usuarioController().usuarioSeleccionado.value()),
      _estado(_editado ? _editado->estado : texto(TipoEstado::act)),
      _perfil(_editado ? _editado->perfil : texto(TipoPerfil::user)) {
    _stack = new QStackedLayout(this);
    // Has to stay the first page added: the retry button and render() return to it as index 0.
    _stack->addWidget(new QWidget);  // while the users are counted
    _refusal = new QLabel(kSinPermiso);
    _refusal->setObjectName(QStringLiteral("sinPermiso"));
    _refusal->setAlignment(Qt::AlignCenter);
    _stack->addWidget(_refusal);

    // A first read that failed: its reason, a retry, and the way back.
    _fallo = new QWidget;
    auto* falloLayout = new QVBoxLayout(_fallo);
    falloLayout->addStretch();
    _falloTexto = new QLabel;
    _falloTexto->setObjectName(QStringLiteral("errorLectura"));
    _falloTexto->setAlignment(Qt::AlignCenter);
    _falloTexto->setWordWrap(true);
    _falloTexto->setStyleSheet(toneTextStyle(Tone::error));
    falloLayout->addWidget(_falloTexto);
    auto* falloBotones = new QHBoxLayout;
    falloBotones->addStretch();
    QPushButton* reintentar = makeButton(QStringLiteral("Reintentar"), ButtonVariant::primary, _fallo,
                                         QStringLiteral("reintentar"));
    connect(reintentar, &QPushButton::clicked, this, [this] {
        _stack->setCurrentIndex(0);
        contarUsuarios(QPointer<UserForm>(this));
    });
    falloBotones->addWidget(reintentar);
    QPushButton* volver =
        makeButton(QStringLiteral("Cerrar"), ButtonVariant::outline, _fallo, QStringLiteral("cerrarFallo"));
    markBackControl(volver);
    connect(volver, &QPushButton::clicked, this, [this] { admin_pages::cerrar(this); });
    falloBotones->addWidget(volver);
    falloBotones->addStretch();
    falloLayout->addLayout(falloBotones);
    falloLayout->addStretch();
    _stack->addWidget(_fallo);

    // A sign-in, sign-out or other session change can alter what may be seen and offered, so the
    // page is chosen anew.
    connect(&authController().sesion, &ObservableBase::changed, this, &UserForm::render);
    // Counted once the page is up, not while the router is still building it.
    QTimer::singleShot(0, this, [this] { contarUsuarios(QPointer<UserForm>(this)); });
}

QStringList UserForm::perfilesOfrecidos(std::optional<bool> existenUsuarios,
                                        const std::optional<UsuarioModel>& enSesion) {
    // An unknown count (nullopt) does not equal false, so it falls through to the usual lists. For
    // example, nullopt with nobody signed in gives "User" and "Admin", not "Super Admin".
    if (existenUsuarios == false) return {texto(TipoPerfil::superAdmin)};
    const bool superAdmin = enSesion && enSesion->perfil == texto(TipoPerfil::superAdmin);
    QStringList out{texto(TipoPerfil::user), texto(TipoPerfil::admin)};
    if (superAdmin) out << texto(TipoPerfil::superAdmin);
    return out;
}

// Static, with a QPointer instead of `this`, because the form can be deleted while the count is
// awaited; the pointer then reads as null.
QCoro::Task<void> UserForm::contarUsuarios(QPointer<UserForm> self) {
    std::optional<bool> existen;
    QString fallo;
    // The task is both created and awaited inside the try, so a failure at either step ends in the
    // catch and still reaches render() below.
    try {
        QCoro::Task<bool> cuenta = UsuarioController::fetchExistenUsuarios();
        existen = co_await std::move(cuenta);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo contar los usuarios"), errorText(e));
        fallo = errorText(e);
    }
    if (!self) co_return;
    // A count that failed offers nothing but its reason, a retry and the way back: who may do what
    // depends on whether users exist.
    self->_existenUsuarios = existen;
    // The fixed prefix keeps the text non-empty even if the exception had no message. render()
    // depends on that, as it takes an empty text to mean that no read has failed.
    self->_falloLectura = existen ? QString() : QStringLiteral("No se pudo leer los usuarios: ") + fallo;
    self->render();
}

// Chooses the page to show, and can be called at any time. The order of the tests matters: a
// failed count comes first, since it also leaves _existenUsuarios empty and would otherwise look
// like a count still under way; the profile is worked out only when both the session and the count
// are known.
void UserForm::render() {
    if (!_falloLectura.isEmpty() && !_form) {
        _falloTexto->setText(_falloLectura);
        _stack->setCurrentWidget(_fallo);
        return;
    }
    if (!authController().sesion.hasValue() || !_existenUsuarios) {
        // Drawn once the session and the user count are known; until then nothing is offered.
        if (!_form) _stack->setCurrentIndex(0);
        return;
    }
    const TipoPerfil perfil = perfilEfectivo(authController().usuarioEnSesion(), _existenUsuarios);
    // The profile takes the user count into account, so nobody signed in can still mean full
    // rights while no user exists.
    if (!puedeAdministrarUsuarios(perfil)) {
        // Deleting the form also takes it out of the stack and ends the connections that use it as
        // context. _form becomes null first, so a later render with enough rights builds a new
        // form, which sets the field pointers again.
        delete std::exchange(_form, nullptr);
        _stack->setCurrentWidget(_refusal);
        return;
    }
    // Built once and then reused, so later renders keep the text already typed.
    if (!_form) _stack->addWidget(_form = buildForm());
    // Runs at every render because the signed-in user may have changed. It uses both selects, so
    // the form has to be built before it.
    ofrecerPerfiles(_existenUsuarios);
    _stack->setCurrentWidget(_form);
}

QWidget* UserForm::buildForm() {
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);

    construirCabecera(form, layout);
    construirCampos(layout);
    construirSelecciones(form, layout);
    construirBotones(form, layout);

    layout->addStretch();
    return form;
}

void UserForm::construirCabecera(QWidget* form, QVBoxLayout* layout) {
    auto* top = new QHBoxLayout;
    top->addStretch();
    QPushButton* cerrar = makeButton(QStringLiteral("Cerrar"), ButtonVariant::ghost);
    markBackControl(cerrar);
    // The context is `form`, not the page, so the connection ends with this form when render()
    // deletes it. The other buttons and the selects do the same.
    connect(cerrar, &QPushButton::clicked, form, [this] { admin_pages::cerrar(this); });
    top->addWidget(cerrar);
    layout->addLayout(top);
}

void UserForm::construirCampos(QVBoxLayout* layout) {
    // Adds a caption, its input and, if given, the error label right below, then returns the input
    // so the caller can keep it. The telephone passes no error label, as validar() has no message
    // for it.
    const auto field = [&](const QString& label, const QString& name, const QString& placeholder,
                           const QString& value, QLabel* error) {
        layout->addWidget(new QLabel(label));
        auto* edit = new QLineEdit(value);
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        layout->addWidget(edit);
        if (error) layout->addWidget(error);
        return edit;
    };
    // A new user starts from an empty model, so the same lines fill the fields in both cases.
    const UsuarioModel u = _editado.value_or(UsuarioModel{});
    _errIdentificacion = fieldErrorLabel(QStringLiteral("errorIdentificacion"));
    _errNombre = fieldErrorLabel(QStringLiteral("errorNombre"));
    _errCorreo = fieldErrorLabel(QStringLiteral("errorCorreo"));
    _identificacion = field(QStringLiteral("Identificación"), QStringLiteral("identificacion"),
                            QStringLiteral("Ej: CI/RUC"), u.identificacion, _errIdentificacion);
    _nombre = field(QStringLiteral("Nombre"), QStringLiteral("nombre"), QStringLiteral("Ej: Usuario"),
                    u.nombre, _errNombre);
    _telefono = field(QStringLiteral("Teléfono"), QStringLiteral("telefono"), QStringLiteral("Ej: 02222222"),
                      u.telefono.value_or(QString()), nullptr);
    // Typing is limited to digits: "022" is accepted, "02-2" is not. The pattern also matches the
    // empty text, so the field may be left blank.
    _telefono->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), _telefono));
    _correo = field(QStringLiteral("Correo"), QStringLiteral("correo"), QStringLiteral("usuario@correo.com"),
                    u.correo.value_or(QString()), _errCorreo);
    _correo->setInputMethodHints(Qt::ImhEmailCharactersOnly);

    // When editing, the two password inputs and their labels stay null, and validar() and
    // datosDelFormulario() test for that.
    if (!_editado) {
        // The first password is the administrator's to type; the user changes it once signed in.
        _errClave = fieldErrorLabel(QStringLiteral("errorClave"));
        _errConfirmacion = fieldErrorLabel(QStringLiteral("errorConfirmacion"));
        _clave = field(QStringLiteral("Contraseña"), QStringLiteral("clave"), QStringLiteral("Contraseña"),
                       {}, _errClave);
        _clave->setEchoMode(QLineEdit::Password);
        _confirmacion = field(QStringLiteral("Confirmar contraseña"), QStringLiteral("confirmarClave"),
                              QStringLiteral("Confirmar contraseña"), {}, _errConfirmacion);
        _confirmacion->setEchoMode(QLineEdit::Password);
    }
}

void UserForm::construirSelecciones(QWidget* form, QVBoxLayout* layout) {
    auto* selects = new QGridLayout;
    selects->addWidget(captionLabel(QStringLiteral("Estado")), 0, 0);
    selects->addWidget(captionLabel(QStringLiteral("Perfil")), 0, 1);
    _selEstado = new Select(opcionesDeEstado(), QStringLiteral("Selecciona el estado"));
    _selEstado->setObjectName(QStringLiteral("estado"));
    // A new user's select is left without a value although _estado already holds the active state,
    // so saving without a pick sends that state. The profile works the same way, with "User" as
    // its default.
    if (_editado) _selEstado->setValue(estadoMostrado(_editado->estado));
    // Only a pick changes the form's value: an edited user keeps his stored state until then.
    connect(_selEstado, &Select::valueChanged, form, [this](const QString& v) {
        if (!v.isEmpty()) _estado = v;
    });
    // Starts without options; ofrecerPerfiles() fills them in once the form is built.
    _selPerfil = new Select({}, QStringLiteral("Selecciona un perfil"));
    _selPerfil->setObjectName(QStringLiteral("perfil"));
    if (_editado) _selPerfil->setValue(perfilMostradoEnSelect(_editado->perfil));
    connect(_selPerfil, &Select::valueChanged, form, [this](const QString& v) {
        // An empty value is no pick, so the profile held before stays.
        if (!v.isEmpty()) _perfil = v;
        explicarPerfil();
    });
    selects->addWidget(_selEstado, 1, 0);
    selects->addWidget(_selPerfil, 1, 1);
    layout->addLayout(selects);
    _notaPerfil = new QLabel;
    _notaPerfil->setObjectName(QStringLiteral("notaPerfil"));
    _notaPerfil->setWordWrap(true);
    _notaPerfil->hide();
    layout->addWidget(_notaPerfil);
}

void UserForm::construirBotones(QWidget* form, QVBoxLayout* layout) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (_editado) {
        QPushButton* borrar = makeButton(QStringLiteral("Borrar"), ButtonVariant::destructive, nullptr,
                                         QStringLiteral("borrar"));
        connect(borrar, &QPushButton::clicked, form, [this] { UserForm::borrar(QPointer<UserForm>(this)); });
        buttons->addWidget(borrar);
    }
    QPushButton* guardar =
        makeButton(QStringLiteral("Guardar"), ButtonVariant::primary, nullptr, QStringLiteral("guardar"));
    connect(guardar, &QPushButton::clicked, form, [this] { UserForm::guardar(QPointer<UserForm>(this)); });
    buttons->addWidget(guardar);
    layout->addLayout(buttons);
}

// Fills the profile select with what the signed-in user may assign. For the first user it also
// narrows the state to the active one.
void UserForm::ofrecerPerfiles(std::optional<bool> existenUsuarios) {
    QList<SelectOption> options;
    for (const QString& p : perfilesOfrecidos(existenUsuarios, authController().usuarioEnSesion()))
        options.append({p, p});
    _selPerfil->setOptions(options);
    if (esPrimerUsuario()) {
        _selPerfil->setValue(texto(TipoPerfil::superAdmin));
        // Set directly as well as through the select, so the value to be saved does not depend on
        // setValue() emitting valueChanged. The state below is handled alike.
        _perfil = texto(TipoPerfil::superAdmin);
        QList<SelectOption> activo;
        for (const SelectOption& o : opcionesDeEstado())
            if (o.value == texto(TipoEstado::act)) activo.append(o);
        _selEstado->setOptions(activo);
        _selEstado->setValue(texto(TipoEstado::act));
        _estado = texto(TipoEstado::act);
    }
    explicarPerfil();
}

void UserForm::explicarPerfil() {
    // The label is created after the profile select is connected to this method, so a signal
    // arriving before that finds it null.
    if (_notaPerfil == nullptr) return;
    _notaPerfil->setVisible(esPrimerUsuario());
    if (!esPrimerUsuario()) return;
    _notaPerfil->setText(kNotaPrimerUsuario);
    _notaPerfil->setStyleSheet(mutedTextStyle());
}

// Checks the same gathered data that guardar() sends, and shows or clears the message of each
// field that has one.
bool UserForm::validar() {
    const ErroresDeUsuario e = erroresDeUsuario(datosDelFormulario());
    bool ok = showFieldError(_errIdentificacion, e.identificacion);
    // Uses &= rather than &&, which would skip the remaining calls after the first error. With an
    // empty name and a wrong e-mail, both messages have to appear at once.
    ok &= showFieldError(_errNombre, e.nombre);
    ok &= showFieldError(_errCorreo, e.correo);
    if (_clave) {
        ok &= showFieldError(_errClave, e.clave);
        ok &= showFieldError(_errConfirmacion, e.confirmacion);
    }
    return ok;
}

// State and profile come from the members, not from what the selects display. A stored profile "X"
// is shown as "User" but is still sent as "X" until someone picks another.
DatosDeUsuario UserForm::datosDelFormulario() const {
    return DatosDeUsuario{_editado,
                          _identificacion->text(),
                          _nombre->text(),
                          _telefono->text(),
                          _correo->text(),
                          _estado,
                          _perfil,
                          _clave ? _clave->text() : QString(),
                          _confirmacion ? _confirmacion->text() : QString()};
}

QCoro::Task<void> UserForm::guardar(QPointer<UserForm> self) {
    // A second click during a save or a deletion stops here, before validation touches the
    // messages. The flag is set only after the entries pass, so a refused form stays usable.
    if (!self || self->_enCurso || !self->validar()) co_return;
    self->_enCurso = true;
    // The entries are gathered at the click, before the wait, so anything typed meanwhile is not
    // part of this save.
    QCoro::Task<GuardadoDeUsuario> guardado = guardarUsuario(self->datosDelFormulario());
    const GuardadoDeUsuario resultado = co_await std::move(guardado);
    if (!self) co_return;
    switch (resultado.resultado) {
        case GuardadoDeUsuario::Resultado::registrado:
            Toast::show(self, ToastKind::success, QStringLiteral("Usuario registrado"),
                        QStringLiteral("Se registró correctamente."));
            admin_pages::cerrar(self);
            // Returns with _enCurso still true on purpose of order: the page is closing, and
            // another click before it goes must not save the user twice.
            co_return;
        case GuardadoDeUsuario::Resultado::actualizado:
            admin_pages::cerrar(self);
            co_return;
        case GuardadoDeUsuario::Resultado::invalido:
            break;
        // The form was drawn from the profile known at that time, and the save can still be
        // refused for lack of rights.
        case GuardadoDeUsuario::Resultado::sinPermiso:
            Toast::show(self, ToastKind::error, QStringLiteral("Error"), kAccionNoPermitida);
            break;
        case GuardadoDeUsuario::Resultado::noRegistrado:
            Toast::show(self, ToastKind::error, QStringLiteral("Error"),
                        conMotivo(QStringLiteral("No se pudo registrar el usuario."), resultado.detalle));
            break;
        case GuardadoDeUsuario::Resultado::fallido:
        case GuardadoDeUsuario::Resultado::sinSuperAdmin:
            Toast::show(self, ToastKind::error, QStringLiteral("No se pudo guardar el usuario"),
                        resultado.detalle);
            break;
    }
    // Reached only when the page stays open: the entries are kept, and the user can correct them
    // and try again.
    self->_enCurso = false;
}

QCoro::Task<void> UserForm::borrar(QPointer<UserForm> self) {
    // Deleting needs a stored user. The button exists only when editing, and this test keeps the
    // dereference below valid for any other caller.
    if (!self || self->_enCurso || !self->_editado) co_return;
    self->_enCurso = true;
    // Passes the user as he was when the form was opened, not the texts now in the fields.
    QCoro::Task<CambioDeUsuario> borrado = borrarUsuario(*self->_editado);
    const CambioDeUsuario resultado = co_await std::move(borrado);
    if (!self) co_return;
    switch (resultado.resultado) {
        case CambioDeUsuario::Resultado::hecho:
            // As after a save, the flag stays set while the page closes, so neither button can act
            // on the deleted user.
            admin_pages::cerrar(self);
            co_return;
        case CambioDeUsuario::Resultado::sinPermiso:
            Toast::show(self, ToastKind::error, QStringLiteral("Error"), kAccionNoPermitida);
            break;
        case CambioDeUsuario::Resultado::fallido:
        case CambioDeUsuario::Resultado::sinSuperAdmin:
            Toast::show(self, ToastKind::error, QStringLiteral("No se pudo borrar el usuario"),
                        resultado.detalle);
            break;
    }
    self->_enCurso = false;
}
