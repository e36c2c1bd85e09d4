/*
 * Walks the user through password recovery in two requests: one has a code sent, the other has the
 * typed code confirmed. Each button starts a coroutine that sets its own flag, awaits the
 * controller and reports the result in a toast. The flags _solicitando and _confirmando exclude
 * each other, so one request runs at a time. A confirmed code closes this dialog and opens the one
 * that sets the new password.
 */
#include "pages/recuperar_clave/recuperar_clave_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/password_recovery.h"
#include "pages/components/toast.h"
#include "pages/recuperar_clave/actualizar_clave_super_admin_dialog.h"

namespace {

const QString kSinTienda = QStringLiteral("No hay una tienda configurada localmente.");

// A small progress mark in place of a button's label while its request runs.
void marcarOcupado(QPushButton* button, const QString& label, bool ocupado) {
    // The caller passes the normal label each time, since "…" overwrites the button's text and the
    // old one is not kept.
    button->setText(ocupado ? QStringLiteral("…") : label);
}

}  // namespace

RecuperarClaveDialog* RecuperarClaveDialog::abrir(QWidget* anchor) {
    auto* dialog = new RecuperarClaveDialog(anchor);
    dialog->open();
    return dialog;
}

namespace {

QWidget* cuerpo() {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* descripcion = new QLabel(
        QStringLiteral("Solicite el código de recuperación y luego ingréselo aquí para continuar."), body);
    descripcion->setObjectName("dialogText");
    descripcion->setWordWrap(true);
    layout->addWidget(descripcion);
    auto* codigo = new QLineEdit(body);
    // The constructor looks the field up by this name, so the two strings must stay equal.
    codigo->setObjectName("codigo");
    codigo->setFixedWidth(350);
    codigo->setPlaceholderText(QStringLiteral("Código de recuperación"));
    layout->addWidget(codigo);
    return body;
}

}  // namespace

RecuperarClaveDialog::RecuperarClaveDialog(QWidget* anchor)
    : Dialog(anchor, QStringLiteral("Recuperar contraseña"), cuerpo()) {
    setObjectName("recuperarClaveDialog");
    _codigo = body()->findChild<QLineEdit*>("codigo");
    _cerrar = addButton(QStringLiteral("Cerrar"), ButtonVariant::outline);
    _solicitar = addButton(QStringLiteral("Solicitar código"), ButtonVariant::secondary, false);
    _enviar = addButton(QStringLiteral("Enviar código"), ButtonVariant::primary, false);
    connect(_solicitar, &QPushButton::clicked, this, [this] { _solicitarCodigo(); });
    connect(_enviar, &QPushButton::clicked, this, [this] { _enviarCodigo(); });
}

bool RecuperarClaveDialog::abierto() const {
    return !isAnswered();
}

// One running request disables all three buttons, "Cerrar" included, but only its own button shows
// the mark. With _confirmando set, _enviar reads "…" while _solicitar is disabled under its usual
// label.
void RecuperarClaveDialog::actualizarBotones() {
    const bool ocupado = _solicitando || _confirmando;
    for (QPushButton* b : {_cerrar, _solicitar, _enviar}) b->setEnabled(!ocupado);
    marcarOcupado(_solicitar, QStringLiteral("Solicitar código"), _solicitando);
    marcarOcupado(_enviar, QStringLiteral("Enviar código"), _confirmando);
}

void RecuperarClaveDialog::_mostrarToast(const QString& title, const QString& description, bool exito) {
    if (!abierto()) return;
    // Drawn over the window below the dialog, so it stays when the dialog closes.
    Toast::show(this, exito ? ToastKind::success : ToastKind::error, title, description);
}

QCoro::Task<> RecuperarClaveDialog::_solicitarCodigo() {
    // Checks both flags, not just its own, so a code cannot be requested while another is being
    // confirmed.
    if (_solicitando || _confirmando) co_return;
    QPointer<RecuperarClaveDialog> self(this);
    _solicitando = true;
    actualizarBotones();
    QCoro::Task<SolicitudDeRecuperacion> solicitud = solicitarCodigoDeRecuperacion();
    const SolicitudDeRecuperacion resultado = co_await std::move(solicitud);
    // The dialog may have been deleted during the wait, so self is tested before any member is
    // touched, abierto() included.
    if (!self || !abierto()) co_return;
    // Cleared before the result is looked at, so the buttons work again whatever the outcome and
    // the user can repeat the request.
    _solicitando = false;
    actualizarBotones();
    switch (resultado.resultado) {
        case SolicitudDeRecuperacion::Resultado::enviada:
            _mostrarToast(QStringLiteral("Código enviado"),
                          QStringLiteral("El código de recuperación ha llegado a su correo registrado."),
                          true);
            break;
        case SolicitudDeRecuperacion::Resultado::sinTienda:
            _mostrarToast(QStringLiteral("Error"), kSinTienda);
            break;
        case SolicitudDeRecuperacion::Resultado::fallida:
            _mostrarToast(QStringLiteral("Error"),
                          QStringLiteral("Error al enviar código de recuperación, contáctese con soporte."));
            break;
    }
}

QCoro::Task<> RecuperarClaveDialog::_enviarCodigo() {
    if (_solicitando || _confirmando) co_return;
    QPointer<RecuperarClaveDialog> self(this);
    _confirmando = true;
    actualizarBotones();
    // The text goes to the controller as typed, without a check here; a missing code comes back as
    // sinCodigo.
    QCoro::Task<ConfirmacionDeRecuperacion> confirmacion = confirmarCodigoDeRecuperacion(_codigo->text());
    const ConfirmacionDeRecuperacion resultado = co_await std::move(confirmacion);
    if (!self || !abierto()) co_return;
    _confirmando = false;
    actualizarBotones();
    // Only confirmada leaves the switch through break. The other cases return at once, which keeps
    // the dialog and the typed code for another try; a new result has to return too, or it would
    // open the password dialog.
    switch (resultado.resultado) {
        case ConfirmacionDeRecuperacion::Resultado::sinCodigo:
            _mostrarToast(QStringLiteral("Error"), QStringLiteral("Ingrese el código de recuperación."));
            co_return;
        case ConfirmacionDeRecuperacion::Resultado::sinTienda:
            _mostrarToast(QStringLiteral("Error"), kSinTienda);
            co_return;
        case ConfirmacionDeRecuperacion::Resultado::invalida:
            _mostrarToast(QStringLiteral("Error"), QStringLiteral("Código de recuperación inválido."));
            co_return;
        case ConfirmacionDeRecuperacion::Resultado::confirmada:
            break;
    }
    // Read before finish(), because no member may be used once the dialog is closed. The next
    // dialog is anchored to this parent and not to the dialog that is going away.
    QWidget* below = parentWidget();
    finish(QString());  // closes and deletes this dialog
    ActualizarClaveSuperAdminDialog::abrir(below);
}
