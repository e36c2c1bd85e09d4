/*
 * Asks for a user's new password and returns it only once the entries pass the rules in mensaje().
 * pedir() puts the form in a dialog and waits; each press of "Aceptar" runs validar(), which
 * either shows a message and leaves the dialog open or lets the click handler copy the password
 * and finish.
 */
#include "pages/users/reset_clave_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "pages/components/dialog.h"

ResetClaveForm::ResetClaveForm(const QString& nombre, const QString& identificacion, QWidget* parent)
    : QWidget(parent), _identificacion(identificacion) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texto = new QLabel(QStringLiteral("¿Seguro que deseas resetear la contraseña de ") + nombre +
                             QStringLiteral("?\nEscribe la nueva contraseña del usuario."));
    texto->setObjectName(QStringLiteral("texto"));
    // The name is data: as plain text, any markup in it is shown literally instead of being
    // rendered.
    texto->setTextFormat(Qt::PlainText);
    texto->setWordWrap(true);
    layout->addWidget(texto);

    _clave = new QLineEdit;
    _clave->setObjectName(QStringLiteral("nuevaClave"));
    _clave->setPlaceholderText(QStringLiteral("Nueva contraseña"));
    _clave->setEchoMode(QLineEdit::Password);
    _confirmacion = new QLineEdit;
    _confirmacion->setObjectName(QStringLiteral("confirmarClave"));
    _confirmacion->setPlaceholderText(QStringLiteral("Confirmar contraseña"));
    _confirmacion->setEchoMode(QLineEdit::Password);
    _mensaje = new QLabel;
    _mensaje->setObjectName(QStringLiteral("fieldError"));
    _mensaje->hide();
    layout->addWidget(_clave);
    layout->addWidget(_confirmacion);
    layout->addWidget(_mensaje);
}

QString ResetClaveForm::clave() const {
    return _clave->text();
}

// Gives the message of the first rule broken, so the order matters: "abc" with an empty
// confirmation asks for the confirmation, not for a match. With "0102" typed twice for the
// identification "0102", the first three rules pass and the last refuses it. The comparison is
// exact, without trimming.
QString ResetClaveForm::mensaje(const QString& clave, const QString& confirmacion,
                                const QString& identificacion) {
    if (clave.isEmpty()) return QStringLiteral("Ingrese la contraseña");
    if (confirmacion.isEmpty()) return QStringLiteral("Confirme la contraseña");
    if (confirmacion != clave) return QStringLiteral("Las contraseñas no coinciden");
    if (clave == identificacion)
        return QStringLiteral("La contraseña no puede ser la identificación del usuario");
    return {};
}

bool ResetClaveForm::validar() {
    const QString m = mensaje(_clave->text(), _confirmacion->text(), _identificacion);
    _mensaje->setText(m);
    _mensaje->setVisible(!m.isEmpty());
    return m.isEmpty();
}

QCoro::Task<std::optional<QString>> ResetClaveForm::pedir(QWidget* anchor, QString nombre,
                                                          QString identificacion) {
    auto* form = new ResetClaveForm(nombre, identificacion);
    auto* dialog = new Dialog(anchor, QStringLiteral("Confirmar"), form);
    dialog->setObjectName(QStringLiteral("resetClave"));
    dialog->addButton(QStringLiteral("Cancelar"), ButtonVariant::outline);
    // Does not close by itself, so a refused entry leaves the dialog open with its message and
    // what was typed.
    dialog->addButton(QStringLiteral("Aceptar"), ButtonVariant::primary, /*closes*/ false);
    // The dialog deletes itself once answered: the password is taken while it is still there.
    auto clave = std::make_shared<QString>();
    QObject::connect(dialog, &Dialog::buttonClicked, dialog, [dialog, form, clave](const QString& text) {
        if (text != QLatin1String("Aceptar") || !form->validar()) return;
        *clave = form->clave();
        dialog->finish(text);
    });
    QCoro::Task<QString> answer = dialog->result();
    dialog->open();
    // The form may be gone after this wait, so the result comes from the shared string, which this
    // coroutine and the click handler both hold.
    const QString chosen = co_await std::move(answer);
    if (chosen != QLatin1String("Aceptar")) co_return std::nullopt;
    co_return *clave;
}
