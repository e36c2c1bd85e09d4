#include "pages/cambiar_clave/cambiar_clave_sheet.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "controller/auth_controller.h"
#include "pages/home/account_toast.h"
#include "service/database.h"
#include "utils/logger.h"
#include "utils/password_hash.h"

namespace {

QLineEdit* passwordField(const QString& objectName, const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

QLabel* errorLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setStyleSheet("color:#dc2626;font-size:11px");
    label->hide();
    return label;
}

bool check(QLabel* label, const std::optional<QString>& message) {
    label->setText(message.value_or(QString()));
    label->setVisible(message.has_value());
    return !message;
}

// Asks "¿Seguro...?"; true only for "Sí, cambiar". Dismissing the dialog answers no.
QCoro::Task<bool> confirmar(QWidget* parent) {
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName("confirmarCambioClave");
    dialog->setWindowTitle(QStringLiteral("Confirmar"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Confirmar"), dialog));
    layout->addWidget(new QLabel(QStringLiteral("¿Seguro que desea cambiar la contraseña de este usuario?"), dialog));
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* no = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    QPushButton* si = buttons->addButton(QStringLiteral("Sí, cambiar"), QDialogButtonBox::AcceptRole);
    QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(si, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->open();
    // Deleted only once the answer is in: a dialog deleted on close would drop the queued answer.
    const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    co_return answer == QDialog::Accepted;
}

}  // namespace

CambiarClaveSheet::CambiarClaveSheet(QWidget* parent) : QFrame(parent) {
    setObjectName("cambiarClaveSheet");
    auto* outer = new QVBoxLayout(this);
    auto* card = new QFrame(this);
    card->setFixedWidth(350);
    auto* layout = new QVBoxLayout(card);
    layout->addWidget(new QLabel(QStringLiteral("Cambiar contraseña"), card));
    _usuario = new QLabel(card);
    _usuario->setObjectName("usuario");
    layout->addWidget(_usuario);

    _actual = passwordField("actual", QStringLiteral("Contraseña actual"), card);
    _actualError = errorLabel("actualError", card);
    _nueva = passwordField("nueva", QStringLiteral("Nueva contraseña"), card);
    _nuevaError = errorLabel("nuevaError", card);
    _confirmar = passwordField("confirmar", QStringLiteral("Confirmar contraseña"), card);
    _confirmarError = errorLabel("confirmarError", card);
    for (QWidget* w : std::initializer_list<QWidget*>{_actual, _actualError, _nueva, _nuevaError, _confirmar,
                                                      _confirmarError})
        layout->addWidget(w);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), card);
    connect(cancelar, &QPushButton::clicked, this, &CambiarClaveSheet::closeRequested);
    buttons->addWidget(cancelar);
    _guardar = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Guardar"), card);
    connect(_guardar, &QPushButton::clicked, this, [this] { guardar(); });
    buttons->addWidget(_guardar);
    layout->addLayout(buttons);
    outer->addWidget(card);
    outer->addStretch();

    connect(&authController().sesion, &ObservableBase::changed, this, &CambiarClaveSheet::mostrarUsuario);
    mostrarUsuario();
}

void CambiarClaveSheet::mostrarUsuario() {
    const std::optional<UsuarioModel> usuario = authController().usuarioEnSesion();
    _usuario->setText(QStringLiteral("Usuario: ") + (usuario ? usuario->nombre : QStringLiteral("-")));
}

bool CambiarClaveSheet::validate() {
    // Blanks count as text; there is no rule on length or content.
    const bool actual = check(_actualError, _actual->text().isEmpty()
                                                ? std::optional(QStringLiteral("Ingrese la contraseña actual"))
                                                : std::nullopt);
    const bool nueva = check(_nuevaError, _nueva->text().isEmpty()
                                              ? std::optional(QStringLiteral("Ingrese la contraseña"))
                                              : std::nullopt);
    std::optional<QString> confirmacion;
    if (_confirmar->text().isEmpty())
        confirmacion = QStringLiteral("Confirme la contraseña");
    else if (_confirmar->text() != _nueva->text())
        confirmacion = QStringLiteral("Las contraseñas no coinciden");
    const bool confirmada = check(_confirmarError, confirmacion);
    return actual && nueva && confirmada;
}

QCoro::Task<> CambiarClaveSheet::guardar() {
    if (!_guardar->isEnabled() || !validate()) co_return;
    QPointer<CambiarClaveSheet> self(this);
    _guardar->setEnabled(false);
    const bool si = co_await confirmar(this);
    if (!self) co_return;
    _guardar->setEnabled(true);
    if (!si) co_return;
    const std::optional<UsuarioModel> usuario = authController().usuarioEnSesion();
    if (!usuario) co_return;
    const QString actual = hashPassword(_actual->text());
    const QString nueva = hashPassword(_nueva->text());
    _guardar->setEnabled(false);
    bool escrita = false;
    bool verificada = false;
    try {
        verificada = co_await Database().verificarClaveUsuario(usuario->id, actual);
        if (verificada) escrita = co_await Database().actualizarClaveUsuario(usuario->id, nueva);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al cambiar la contraseña"), errorText(e));
        verificada = true;  // the write failed: the generic message below
    }
    if (!self) co_return;
    _guardar->setEnabled(true);
    if (!verificada) {
        showAccountToast(this, AccountToast::failure, QStringLiteral("Error"),
                         QStringLiteral("La contraseña actual no es correcta"));
        co_return;
    }
    if (!escrita) {
        showAccountToast(this, AccountToast::failure, QStringLiteral("Error"),
                         QStringLiteral("No se pudo actualizar la contraseña"));
        co_return;
    }
    showAccountToast(this, AccountToast::success, QStringLiteral("Éxito"),
                     QStringLiteral("Contraseña actualizada correctamente"));
    emit closeRequested();
}
