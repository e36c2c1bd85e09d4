/*
 * Runs the two password-guarded actions on a stored sale: deleting it and submitting it. The
 * shared base builds the form, checks the length and passes the typed text to the virtual
 * ejecutar; each subclass has the password checked and reports through toasts on the dialog's
 * parent. A dialog can be destroyed while a coroutine waits, so the coroutines hold a QPointer to
 * it and test that before they touch its members again.
 */
#include "pages/report/report_sale_dialogs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/auth_controller.h"
#include "controller/report_controller.h"
#include "controller/sale_deletion.h"
#include "controller/selling/selling_controller.h"
#include "controller/user_passwords.h"
#include "invoice/provider/venta_sincro.h"
#include "pages/components/field_error.h"
#include "pages/components/icons.h"
#include "pages/components/palette.h"
#include "pages/components/toast.h"
#include "pages/components/tone.h"
#include "service/backend/service_locator.h"

namespace {

// Returns the form and hands its field and error label back through the references, so the dialog
// can reach them without searching the widget tree.
QWidget* formularioDeClave(const ReportPasswordDialog::Textos& t, QLineEdit*& campo, QLabel*& error) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto* descripcion = new QLabel(t.descripcion);
    descripcion->setWordWrap(true);
    l->addWidget(descripcion);
    l->addWidget(new QLabel(t.etiqueta));
    campo = new QLineEdit;
    campo->setObjectName(QStringLiteral("password"));
    campo->setPlaceholderText(t.placeholder);
    campo->setEchoMode(QLineEdit::Password);
    campo->setFixedWidth(375);
    addFieldIcon(campo, QStringLiteral("lock"), QLineEdit::LeadingPosition);
    QAction* ver = addFieldIcon(campo, QStringLiteral("eye"), QLineEdit::TrailingPosition);
    ver->setObjectName(QStringLiteral("mostrar"));
    // `campo` refers to the caller's pointer; the lambda outlives this call, so it captures a copy
    // of that pointer.
    QLineEdit* c = campo;
    QObject::connect(ver, &QAction::triggered, c, [c, ver] {
        // Read before the switch: a hidden password becomes readable and the icon turns to
        // "eye-off", and the next click reverses both.
        const bool oculto = c->echoMode() == QLineEdit::Password;
        c->setEchoMode(oculto ? QLineEdit::Normal : QLineEdit::Password);
        setIcon(ver, oculto ? QStringLiteral("eye-off") : QStringLiteral("eye"), swatch(Swatch::mutedText));
    });
    l->addWidget(campo);
    // Its line stays free while hidden, so the dialog does not grow under the pointer.
    error = fieldErrorLabel(QStringLiteral("passwordError"));
    l->addWidget(error);
    return w;
}

}  // namespace

// The form is built inside the base initialiser, so _campo and _error are written before the
// member initialisers run. Both must stay without a default value in the class, which would
// overwrite them.
ReportPasswordDialog::ReportPasswordDialog(QWidget* anchor, const Textos& textos)
    : Dialog(anchor, textos.titulo, formularioDeClave(textos, _campo, _error)), _textos(textos) {
    addButton(textos.cancelar, ButtonVariant::outline);
    addButton(textos.accion, ButtonVariant::primary, /*closes*/ false);
    // The action is recognised by its button's text, so the cancel and action texts must differ.
    // Its button does not close the dialog; ejecutar decides that.
    connect(this, &Dialog::buttonClicked, this, [this](const QString& t) {
        if (t == _textos.accion) intentar();
    });
    connect(_campo, &QLineEdit::textChanged, this, [this] {
        // Stays silent until the first attempt; from then on the message follows each edit.
        if (_validado) _error->setVisible(_campo->text().size() < 2);
    });
}

QCoro::Task<> ReportPasswordDialog::intentar() {
    _validado = true;
    // One character is refused, two pass. The message is brought up to date even during a run, but
    // a second run does not start.
    const bool corta = _campo->text().size() < 2;
    _error->setText(_textos.longitud);
    _error->setVisible(corta);
    if (corta || _ocupado) co_return;
    QPointer<ReportPasswordDialog> self(this);
    _ocupado = true;
    button(_textos.accion)->setEnabled(false);
    co_await ejecutar(_campo->text());
    // ejecutar may have closed the dialog. If it is destroyed by now, no member may be touched and
    // no signal goes out; otherwise the button works again for another try.
    if (!self) co_return;
    _ocupado = false;
    if (QPushButton* b = button(_textos.accion)) b->setEnabled(true);
    emit attemptFinished();
}

ReportDeleteDialog::ReportDeleteDialog(QWidget* anchor, int64_t ventaId)
    : ReportPasswordDialog(
          anchor, {QStringLiteral("Delete Report"),
                   QStringLiteral("Are you sure to delete this report, this action can't be undo"),
                   QStringLiteral("Password"), QStringLiteral("Enter your password"),
                   QStringLiteral("Password must be at least 2 characters."), QStringLiteral("Cancel"),
                   QStringLiteral("Delete")}),
      _ventaId(ventaId) {
    setObjectName(QStringLiteral("ReportDeleteDialog"));
}

QCoro::Task<> ReportDeleteDialog::ejecutar(QString clave) {
    QPointer<ReportDeleteDialog> self(this);
    QWidget* anchor = parentWidget();
    const BorradoDeVenta borrado = co_await eliminarVentaConClave(_ventaId, std::move(clave));
    if (!self) co_return;
    const QString noSePuede = QStringLiteral("No se puede borrar");
    // Only a completed deletion closes the dialog; the other outcomes show a toast and leave it
    // open.
    switch (borrado.resultado) {
        case BorradoDeVenta::Resultado::borrada:
            finish(QStringLiteral("Delete"));
            break;
        case BorradoDeVenta::Resultado::ajustesIlegibles:
            Toast::show(anchor, ToastKind::error, noSePuede, borrado.detalle);
            break;
        case BorradoDeVenta::Resultado::sinClave:
            Toast::show(anchor, ToastKind::error, noSePuede, kSinClave);
            break;
        case BorradoDeVenta::Resultado::sinUsuario:
            Toast::show(anchor, ToastKind::error, noSePuede, kSinUsuario);
            break;
        case BorradoDeVenta::Resultado::claveIncorrecta:
            Toast::show(anchor, ToastKind::error, QStringLiteral("Incorrect Password!"), QString());
            break;
        case BorradoDeVenta::Resultado::fallida:
            Toast::show(anchor, ToastKind::error, QStringLiteral("No se pudo borrar la venta"),
                        borrado.detalle);
            break;
    }
}

ReportSyncDialog::ReportSyncDialog(QWidget* anchor, VentaModel venta)
    : ReportPasswordDialog(
          anchor,
          {QStringLiteral("Sincronizar venta"),
           QStringLiteral("¿Estás seguro de sincronizar este elemento? Esta acción no se puede deshacer."),
           QStringLiteral("Contraseña"), QStringLiteral("Ingrese su contraseña"),
           QStringLiteral("Contraseñadebe tener al menos 2 caracteres."), QStringLiteral("Cancelar"),
           QStringLiteral("Sincronizar")}),
      _venta(std::move(venta)),
      _usuario(serviceLocator().get<SellingController>().usuarioSeleccionado.value()) {
    setObjectName(QStringLiteral("ReportSyncDialog"));
}

QCoro::Task<> ReportSyncDialog::ejecutar(QString clave) {
    QPointer<ReportSyncDialog> self(this);
    QWidget* anchor = parentWidget();
    QCoro::Task<bool> comprobada = claveDeUsuarioCorrecta(_usuario, clave);
    const bool valida = co_await std::move(comprobada);
    if (!self) co_return;
    // A wrong password ends here, before the sale is submitted, and the dialog stays open for
    // another try.
    if (!valida) {
        Toast::show(anchor, ToastKind::error, QStringLiteral("Contraseña Incorrecta!"), QString());
        co_return;
    }
    // One submission of a sale at a time in the process: a pass sending it now gives its outcome.
    const QString texto = co_await VentaSincro::procesarVenta(_venta);
    // The outcome comes as text: "exito" means success, and any other text is shown as the detail
    // of the error.
    if (texto == QStringLiteral("exito"))
        Toast::show(anchor, ToastKind::success, QStringLiteral("Venta guardada"),
                    QStringLiteral("La venta se registró correctamente."));
    else
        Toast::show(anchor, ToastKind::error, QStringLiteral("Error al guardar"), texto);
    // Reached after a failed submission too, and even if the dialog is gone. The dialog then
    // closes whatever the outcome, since the toast has already told it.
    co_await reportController().recalcularTrasCambioDeVenta(/*agotados*/ true);
    if (self) finish(QStringLiteral("Sincronizar"));
}
