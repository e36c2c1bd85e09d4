/*
 * Shows a modal form in which a new password for the Super Admin is typed twice and saved. The
 * constructor takes the widgets out of the body built by cuerpo() and starts _cargarSuperAdmin(),
 * which fills in the e-mail and then reveals the fields. "Actualizar" runs _actualizar(), which
 * passes both passwords to the controller and turns its result into a toast. The flags _cargando
 * and _guardando decide what is shown and enabled, so a change to either has to be followed by
 * actualizarBotones().
 */
#include "pages/recuperar_clave/actualizar_clave_super_admin_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controller/password_recovery.h"
#include "pages/components/toast.h"
#include "utils/logger.h"

// The dialog deletes itself on closing, so a caller that keeps the returned pointer beyond that
// moment needs a QPointer, as the coroutines below use.
ActualizarClaveSuperAdminDialog* ActualizarClaveSuperAdminDialog::abrir(QWidget* anchor) {
    auto* dialog = new ActualizarClaveSuperAdminDialog(anchor);
    dialog->open();
    return dialog;
}

namespace {

// The object name is the key by which the constructor finds the field again; a name changed on one
// side only leaves a null member there.
QLineEdit* campo(const QString& name, const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    return field;
}

// While loading a progress indicator, then the e-mail and the two new-password fields.
QWidget* cuerpo() {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* descripcion =
        new QLabel(QStringLiteral("Define una nueva contraseña para el usuario Super Admin."), body);
    descripcion->setObjectName("dialogText");
    descripcion->setWordWrap(true);
    layout->addWidget(descripcion);

    // The order of the pages matters: the progress bar is added first and gets index 0, the fields
    // get index 1, and actualizarBotones() selects them by these numbers.
    auto* contenido = new QStackedWidget(body);
    contenido->setObjectName("contenido");
    contenido->setFixedWidth(350);
    auto* cargando = new QProgressBar(contenido);
    cargando->setObjectName("cargando");
    // An empty range of 0 to 0 makes Qt draw a busy indicator without a percentage, as the length
    // of the read is unknown.
    cargando->setRange(0, 0);
    cargando->setTextVisible(false);
    contenido->addWidget(cargando);
    auto* campos = new QWidget(contenido);
    auto* camposLayout = new QVBoxLayout(campos);
    camposLayout->setContentsMargins(0, 0, 0, 0);
    camposLayout->addWidget(new QLabel(QStringLiteral("Correo"), campos));
    QLineEdit* correo = campo("correo", QString(), campos);
    // Display only: _actualizar() sends the two passwords and not this text, which may also be a
    // notice instead of an address.
    correo->setReadOnly(true);
    QLineEdit* nueva = campo("nueva", QStringLiteral("Nueva contraseña"), campos);
    QLineEdit* repetir = campo("repetir", QStringLiteral("Repetir contraseña"), campos);
    nueva->setEchoMode(QLineEdit::Password);
    repetir->setEchoMode(QLineEdit::Password);
    for (QLineEdit* f : {correo, nueva, repetir}) camposLayout->addWidget(f);
    contenido->addWidget(campos);
    layout->addWidget(contenido);
    return body;
}

}  // namespace

ActualizarClaveSuperAdminDialog::ActualizarClaveSuperAdminDialog(QWidget* anchor)
    : Dialog(anchor, QStringLiteral("Actualizar contraseña"), cuerpo()) {
    setObjectName("actualizarClaveSuperAdminDialog");
    _contenido = body()->findChild<QStackedWidget*>("contenido");
    _correo = body()->findChild<QLineEdit*>("correo");
    _nueva = body()->findChild<QLineEdit*>("nueva");
    _repetir = body()->findChild<QLineEdit*>("repetir");
    _cerrar = addButton(QStringLiteral("Cerrar"), ButtonVariant::outline);
    _actualizarBoton = addButton(QStringLiteral("Actualizar"), ButtonVariant::primary, false);
    // The returned task is dropped, so nothing waits for the coroutine; it has to check by itself
    // whether the dialog still exists.
    connect(_actualizarBoton, &QPushButton::clicked, this, [this] { _actualizar(); });
    // Both calls use the members set above, so they come last. _cargando starts as true, which
    // puts the progress page up and the button off before the read begins.
    actualizarBotones();
    _cargarSuperAdmin();
}

bool ActualizarClaveSuperAdminDialog::abierto() const {
    return !isAnswered();
}

// While loading, page 0 shows and the button is off; once loaded, page 1 shows and the button is
// on; while saving, page 1 stays and the button is off with "…" as its text.
void ActualizarClaveSuperAdminDialog::actualizarBotones() {
    _contenido->setCurrentIndex(_cargando ? 0 : 1);
    _actualizarBoton->setEnabled(!_cargando && !_guardando);
    _actualizarBoton->setText(_guardando ? QStringLiteral("…") : QStringLiteral("Actualizar"));
}

void ActualizarClaveSuperAdminDialog::_mostrarToast(const QString& title, const QString& description,
                                                    bool exito) {
    // Drawn over the window below the dialog: the success toast stays when the dialog closes.
    Toast::show(this, exito ? ToastKind::success : ToastKind::error, title, description);
}

QCoro::Task<> ActualizarClaveSuperAdminDialog::_cargarSuperAdmin() {
    QPointer<ActualizarClaveSuperAdminDialog> self(this);
    QString correo;
    try {
        QCoro::Task<QString> leido = correoDelSuperAdmin();
        correo = co_await std::move(leido);
    } catch (const std::exception& e) {
        // A failed read is only logged. correo stays empty and gets the same notice as a user
        // without an e-mail, and the password can still be changed.
        appLog().severe(QStringLiteral("No se pudo leer el usuario Super Admin"), errorText(e));
    }
    if (!self) co_return;
    _correo->setText(correo.isEmpty() ? QStringLiteral("Sin correo registrado") : correo);
    _cargando = false;
    actualizarBotones();
}

QCoro::Task<> ActualizarClaveSuperAdminDialog::_actualizar() {
    if (_cargando || _guardando) co_return;
    QPointer<ActualizarClaveSuperAdminDialog> self(this);
    _guardando = true;
    actualizarBotones();
    QCoro::Task<ClaveDeSuperAdmin> actualizacion =
        actualizarClaveSuperAdmin(_nueva->text(), _repetir->text());
    const ClaveDeSuperAdmin resultado = co_await std::move(actualizacion);
    // self is tested first because abierto() would read a deleted object. A dialog already
    // answered but not yet deleted also stops here, without a toast.
    if (!self || !abierto()) co_return;
    _guardando = false;
    actualizarBotones();
    const QString error = QStringLiteral("Error");
    const QString kNoActualizada = QStringLiteral("No se pudo actualizar la contraseña.");
    // Each failure leaves the dialog open with the typed text in place, so the user can correct it
    // and try again; only actualizada closes it.
    switch (resultado.resultado) {
        case ClaveDeSuperAdmin::Resultado::sinSuperAdmin:
            _mostrarToast(error, conMotivo(kNoActualizada,
                                           QStringLiteral("No se encontró el usuario Super Admin local.")));
            break;
        case ClaveDeSuperAdmin::Resultado::faltaClave:
            _mostrarToast(error, QStringLiteral("Ingrese y confirme la nueva contraseña."));
            break;
        case ClaveDeSuperAdmin::Resultado::noCoinciden:
            _mostrarToast(error, QStringLiteral("Las contraseñas no coinciden."));
            break;
        case ClaveDeSuperAdmin::Resultado::sinConfirmar:
            _mostrarToast(error, QStringLiteral("Confirme primero el código de recuperación."));
            break;
        case ClaveDeSuperAdmin::Resultado::fallida:
            _mostrarToast(error, conMotivo(kNoActualizada, resultado.detalle));
            break;
        case ClaveDeSuperAdmin::Resultado::actualizada:
            _mostrarToast(QStringLiteral("Éxito"), QStringLiteral("Contraseña actualizada correctamente."),
                          true);
            // Comes after the toast, which takes this dialog as its anchor and so needs it alive.
            finish(QString());
            break;
    }
}
