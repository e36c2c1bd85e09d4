#include "pages/users/reset_clave_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ResetClaveDialog::ResetClaveDialog(const QString& nombre, const QString& identificacion, QWidget* parent)
    : QDialog(parent), _identificacion(identificacion) {
    setWindowTitle(QStringLiteral("Confirmar"));
    auto* layout = new QVBoxLayout(this);
    auto* titulo = new QLabel(QStringLiteral("Confirmar"));
    QFont bold = titulo->font();
    bold.setBold(true);
    titulo->setFont(bold);
    layout->addWidget(titulo);
    auto* texto = new QLabel(QStringLiteral("¿Seguro que deseas resetear la contraseña de ") + nombre +
                             QStringLiteral("?\nEscribe la nueva contraseña del usuario."));
    texto->setObjectName(QStringLiteral("texto"));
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
    _mensaje->setObjectName(QStringLiteral("mensaje"));
    _mensaje->setStyleSheet(QStringLiteral("color:#dc2626"));
    _mensaje->hide();
    layout->addWidget(_clave);
    layout->addWidget(_confirmacion);
    layout->addWidget(_mensaje);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"));
    aceptar->setDefault(true);
    botones->addWidget(cancelar);
    botones->addWidget(aceptar);
    layout->addLayout(botones);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(aceptar, &QPushButton::clicked, this, &ResetClaveDialog::aceptar);
}

QString ResetClaveDialog::clave() const {
    return _clave->text();
}

QString ResetClaveDialog::validar(const QString& clave, const QString& confirmacion, const QString& identificacion) {
    if (clave.isEmpty()) return QStringLiteral("Ingrese la contraseña");
    if (confirmacion.isEmpty()) return QStringLiteral("Confirme la contraseña");
    if (confirmacion != clave) return QStringLiteral("Las contraseñas no coinciden");
    if (clave == identificacion) return QStringLiteral("La contraseña no puede ser la identificación del usuario");
    return {};
}

void ResetClaveDialog::aceptar() {
    const QString mensaje = validar(_clave->text(), _confirmacion->text(), _identificacion);
    if (!mensaje.isEmpty()) {
        _mensaje->setText(mensaje);
        _mensaje->show();
        return;
    }
    accept();
}
