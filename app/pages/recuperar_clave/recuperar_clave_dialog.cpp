#include "pages/recuperar_clave/recuperar_clave_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "pages/components/toast.h"
#include "pages/recuperar_clave/actualizar_clave_super_admin_dialog.h"
#include "service/api/recuperar_clave_service.h"
#include "service/database.h"
#include "utils/logger.h"

namespace {

// A small progress mark in place of a button's label while its request runs.
void marcarOcupado(QPushButton* button, const QString& label, bool ocupado) {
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

QCoro::Task<std::optional<QString>> RecuperarClaveDialog::_rucTienda() {
    QPointer<RecuperarClaveDialog> self(this);
    std::optional<TiendaModel> tienda;
    try {
        tienda = co_await Database().obtenerTienda();
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo leer la tienda para recuperar la contraseña"),
                        errorText(e));
    }
    const QString ruc = tienda ? tienda->identificacion.trimmed() : QString();
    if (!ruc.isEmpty()) co_return ruc;
    if (self)
        _mostrarToast(QStringLiteral("Error"), QStringLiteral("No hay una tienda configurada localmente."));
    co_return std::nullopt;
}

QCoro::Task<> RecuperarClaveDialog::_solicitarCodigo() {
    if (_solicitando || _confirmando) co_return;
    QPointer<RecuperarClaveDialog> self(this);
    const std::optional<QString> ruc = co_await _rucTienda();
    if (!self || !ruc) co_return;
    _solicitando = true;
    actualizarBotones();
    bool enviado = false;
    try {
        enviado = co_await RecuperarClaveService::instance().solicitarReset(*ruc);
    } catch (const std::exception& e) {
        // Any failure counts as a refusal; the text never carries the code.
        appLog().warning(QStringLiteral("Solicitud de código de recuperación fallida"), errorText(e));
    }
    if (!self || !abierto()) co_return;
    _solicitando = false;
    actualizarBotones();
    if (enviado)
        _mostrarToast(QStringLiteral("Código enviado"),
                      QStringLiteral("El código de recuperación ha llegado a su correo registrado."), true);
    else
        _mostrarToast(QStringLiteral("Error"),
                      QStringLiteral("Error al enviar código de recuperación, contáctese con soporte."));
}

QCoro::Task<> RecuperarClaveDialog::_enviarCodigo() {
    if (_solicitando || _confirmando) co_return;
    QPointer<RecuperarClaveDialog> self(this);
    const QString codigo = _codigo->text().trimmed();
    if (codigo.isEmpty()) {
        _mostrarToast(QStringLiteral("Error"), QStringLiteral("Ingrese el código de recuperación."));
        co_return;
    }
    const std::optional<QString> ruc = co_await _rucTienda();
    if (!self || !ruc) co_return;
    _confirmando = true;
    actualizarBotones();
    bool valido = false;
    try {
        valido = co_await RecuperarClaveService::instance().confirmarReset(*ruc, codigo);
    } catch (const std::exception& e) {
        // A transport error's text may name the address, which holds the code.
        QString texto = errorText(e);
        texto.replace(QString::fromLatin1(QUrl::toPercentEncoding(codigo)), QStringLiteral("***"));
        texto.replace(codigo, QStringLiteral("***"));
        appLog().warning(QStringLiteral("Confirmación de código de recuperación fallida"), texto);
    }
    if (!self || !abierto()) co_return;
    _confirmando = false;
    actualizarBotones();
    if (!valido) {
        _mostrarToast(QStringLiteral("Error"), QStringLiteral("Código de recuperación inválido."));
        co_return;
    }
    QWidget* below = parentWidget();
    finish(QString());  // closes and deletes this dialog
    ActualizarClaveSuperAdminDialog::abrir(below);
}
