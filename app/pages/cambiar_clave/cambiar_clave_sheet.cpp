/*
 * Builds the side panel where the user in session changes their own password, and carries the
 * change through. Saving checks the three fields, asks for confirmation and passes the current and
 * new passwords to cambiarClavePropia; the result picks the message, and only success closes the
 * panel. The enabled state of the save button doubles as the busy flag. After each wait the code
 * checks that the panel still exists before touching a field.
 */
#include "pages/cambiar_clave/cambiar_clave_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "controller/auth_controller.h"
#include "controller/user_passwords.h"
#include "pages/components/card.h"
#include "pages/components/dialog.h"
#include "pages/components/field_error.h"
#include "pages/components/icons.h"
#include "pages/components/side_sheet.h"
#include "pages/components/toast.h"
#include "utils/user_input_caps.h"

namespace {

QLineEdit* passwordField(const QString& objectName, const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

}  // namespace

CambiarClaveSheet::CambiarClaveSheet(QWidget* parent) : QWidget(parent) {
    setObjectName("cambiarClaveSheet");
    auto* outer = new QVBoxLayout(this);
    _card = new Card(QStringLiteral("Cambiar contraseña"), QString(), this);
    _card->setFixedWidth(350);
    _actual = passwordField("actual", QStringLiteral("Contraseña actual"), _card);
    _actualError = fieldErrorLabel("actualError", _card);
    _nueva = passwordField("nueva", QStringLiteral("Nueva contraseña"), _card);
    _nuevaError = fieldErrorLabel("nuevaError", _card);
    _confirmar = passwordField("confirmar", QStringLiteral("Confirmar contraseña"), _card);
    _confirmarError = fieldErrorLabel("confirmarError", _card);
    // The order matters: each error label follows its field, so a message appears right under the
    // input it speaks of.
    for (QWidget* w : std::initializer_list<QWidget*>{_actual, _actualError, _nueva, _nuevaError, _confirmar,
                                                      _confirmarError})
        _card->addContent(w);

    connect(_card->addFooterButton(QStringLiteral("Cancelar"), ButtonVariant::outline), &QPushButton::clicked,
            this, &CambiarClaveSheet::cerrar);
    _guardar = _card->addFooterButton(QStringLiteral("Guardar"), ButtonVariant::primary);
    setIcon(_guardar, QStringLiteral("save"));
    connect(_guardar, &QPushButton::clicked, this, [this] { guardar(); });
    outer->addWidget(_card);
    outer->addStretch();

    // The panel can stay open while the session changes, so the name shown follows it. The direct
    // call after this fills in the present user, as the signal only tells of later changes.
    connect(&authController().sesion, &ObservableBase::changed, this, &CambiarClaveSheet::mostrarUsuario);
    mostrarUsuario();
}

void CambiarClaveSheet::mostrarUsuario() {
    const std::optional<UsuarioModel> usuario = authController().usuarioEnSesion();
    _card->setDescription(QStringLiteral("Usuario: ") + (usuario ? usuario->nombre : QStringLiteral("-")));
}

// Outside a SideSheet there is nothing to close and the call has no effect.
void CambiarClaveSheet::cerrar() {
    if (SideSheet* sheet = SideSheet::of(this)) sheet->close();
}

bool CambiarClaveSheet::validate() {
    // Blanks count as text; there is no rule on content, only the longest length.
    const bool actual =
        showFieldError(_actualError, _actual->text().isEmpty()
                                         ? std::optional(QStringLiteral("Ingrese la contraseña actual"))
                                         : std::nullopt);
    const bool nueva = showFieldError(
        _nuevaError, _nueva->text().isEmpty() ? std::optional(QStringLiteral("Ingrese la contraseña"))
                                              : claveDemasiadoLarga(_nueva->text()));
    // The empty case is tested first: with both fields empty the texts are equal, and the
    // confirmation would count as matching.
    std::optional<QString> confirmacion;
    if (_confirmar->text().isEmpty())
        confirmacion = QStringLiteral("Confirme la contraseña");
    else if (_confirmar->text() != _nueva->text())
        confirmacion = QStringLiteral("Las contraseñas no coinciden");
    const bool confirmada = showFieldError(_confirmarError, confirmacion);
    // The three checks have already run by this point, so all their messages show at once.
    // Chaining the calls themselves with && would stop at the first failure and leave the later
    // labels out of date.
    return actual && nueva && confirmada;
}

QCoro::Task<> CambiarClaveSheet::guardar() {
    // A disabled button means that a save is under way, so a second call returns here.
    if (!_guardar->isEnabled() || !validate()) co_return;
    QPointer<CambiarClaveSheet> self(this);
    _guardar->setEnabled(false);
    const bool si =
        co_await Dialog::confirm(this, QStringLiteral("Confirmar"),
                                 QStringLiteral("¿Seguro que desea cambiar la contraseña de este usuario?"),
                                 QStringLiteral("Cancelar"), QStringLiteral("Sí, cambiar"));
    if (!self) co_return;
    // The button is enabled before the answer is looked at, so a cancelled confirmation leaves the
    // form usable. On a yes it is disabled again at once, with no turn of the event loop between.
    _guardar->setEnabled(true);
    if (!si) co_return;
    _guardar->setEnabled(false);
    QCoro::Task<CambioDeClave> cambio = cambiarClavePropia(_actual->text(), _nueva->text());
    const CambioDeClave resultado = co_await std::move(cambio);
    if (!self) co_return;
    _guardar->setEnabled(true);
    // Only cambiada goes on past the switch; the other results return with the panel open and the
    // typed text kept. There is no default, so the compiler can warn when a new result has no
    // case.
    switch (resultado.resultado) {
        case CambioDeClave::Resultado::sinUsuario:
            co_return;
        case CambioDeClave::Resultado::claveActualIncorrecta:
            Toast::show(this, ToastKind::error, QStringLiteral("Error"),
                        QStringLiteral("La contraseña actual no es correcta"));
            co_return;
        case CambioDeClave::Resultado::fallida:
            Toast::show(this, ToastKind::error, QStringLiteral("Error"),
                        conMotivo(QStringLiteral("No se pudo actualizar la contraseña"), resultado.detalle));
            co_return;
        case CambioDeClave::Resultado::cambiada:
            break;
    }
    // The toast is given this widget, so it is shown before cerrar; nothing should use the panel
    // after that call.
    Toast::show(this, ToastKind::success, QStringLiteral("Éxito"),
                QStringLiteral("Contraseña actualizada correctamente"));
    cerrar();
}
