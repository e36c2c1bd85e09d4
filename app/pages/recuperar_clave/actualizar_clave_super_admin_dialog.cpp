#include "pages/recuperar_clave/actualizar_clave_super_admin_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "pages/home/account_toast.h"
#include "service/database.h"
#include "utils/logger.h"
#include "utils/password_hash.h"

ActualizarClaveSuperAdminDialog* ActualizarClaveSuperAdminDialog::abrir(QWidget* parent) {
    auto* dialog = new ActualizarClaveSuperAdminDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

ActualizarClaveSuperAdminDialog::ActualizarClaveSuperAdminDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("actualizarClaveSuperAdminDialog");
    setWindowTitle(QStringLiteral("Actualizar contraseña"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Actualizar contraseña"), this));
    layout->addWidget(new QLabel(QStringLiteral("Define una nueva contraseña para el usuario Super Admin."), this));

    _contenido = new QStackedWidget(this);
    _contenido->setFixedWidth(350);
    auto* cargando = new QProgressBar(_contenido);
    cargando->setObjectName("cargando");
    cargando->setRange(0, 0);
    _contenido->addWidget(cargando);
    auto* campos = new QWidget(_contenido);
    auto* camposLayout = new QVBoxLayout(campos);
    camposLayout->addWidget(new QLabel(QStringLiteral("Correo"), campos));
    _correo = new QLineEdit(campos);
    _correo->setObjectName("correo");
    _correo->setReadOnly(true);
    _nueva = new QLineEdit(campos);
    _nueva->setObjectName("nueva");
    _nueva->setPlaceholderText(QStringLiteral("Nueva contraseña"));
    _repetir = new QLineEdit(campos);
    _repetir->setObjectName("repetir");
    _repetir->setPlaceholderText(QStringLiteral("Repetir contraseña"));
    for (QLineEdit* f : {_correo, _nueva, _repetir}) camposLayout->addWidget(f);
    _nueva->setEchoMode(QLineEdit::Password);
    _repetir->setEchoMode(QLineEdit::Password);
    _contenido->addWidget(campos);
    layout->addWidget(_contenido);

    auto* acciones = new QHBoxLayout;
    acciones->addStretch();
    _cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    _actualizarBoton = new QPushButton(QStringLiteral("Actualizar"), this);
    for (QPushButton* b : {_cerrar, _actualizarBoton}) {
        b->setAutoDefault(false);
        acciones->addWidget(b);
    }
    layout->addLayout(acciones);
    connect(_cerrar, &QPushButton::clicked, this, &QDialog::reject);
    connect(_actualizarBoton, &QPushButton::clicked, this, [this] { _actualizar(); });

    actualizarBotones();
    _cargarSuperAdmin();
}

bool ActualizarClaveSuperAdminDialog::abierto() const {
    return isVisible();
}

void ActualizarClaveSuperAdminDialog::actualizarBotones() {
    _contenido->setCurrentIndex(_cargando ? 0 : 1);
    _actualizarBoton->setEnabled(!_cargando && !_guardando);
    _actualizarBoton->setText(_guardando ? QStringLiteral("…") : QStringLiteral("Actualizar"));
}

void ActualizarClaveSuperAdminDialog::_mostrarToast(const QString& title, const QString& description, bool exito) {
    // Over the window below: the success toast stays on screen when this dialog closes.
    showAccountToast(parentWidget() ? parentWidget() : this, exito ? AccountToast::success : AccountToast::failure,
                     title, description);
}

QCoro::Task<> ActualizarClaveSuperAdminDialog::_cargarSuperAdmin() {
    QPointer<ActualizarClaveSuperAdminDialog> self(this);
    std::optional<UsuarioModel> superAdmin;
    try {
        superAdmin = co_await Database().obtenerSuperAdmin();
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo leer el usuario Super Admin"), errorText(e));
    }
    if (!self) co_return;
    _superAdmin = std::move(superAdmin);
    const QString correo = _superAdmin ? _superAdmin->correo.value_or(QString()) : QString();
    _correo->setText(correo.isEmpty() ? QStringLiteral("Sin correo registrado") : correo);
    _cargando = false;
    actualizarBotones();
}

QCoro::Task<> ActualizarClaveSuperAdminDialog::_actualizar() {
    if (_cargando || _guardando) co_return;
    if (!_superAdmin) {
        _mostrarToast(QStringLiteral("Error"), QStringLiteral("No se encontró el usuario Super Admin local."));
        co_return;
    }
    // Blanks count as text: the password is stored exactly as typed.
    if (_nueva->text().isEmpty() || _repetir->text().isEmpty()) {
        _mostrarToast(QStringLiteral("Error"), QStringLiteral("Ingrese y confirme la nueva contraseña."));
        co_return;
    }
    if (_nueva->text() != _repetir->text()) {
        _mostrarToast(QStringLiteral("Error"), QStringLiteral("Las contraseñas no coinciden."));
        co_return;
    }
    QPointer<ActualizarClaveSuperAdminDialog> self(this);
    const int64_t id = _superAdmin->id;
    const QString clave = hashPassword(_nueva->text());
    _guardando = true;
    actualizarBotones();
    bool escrita = false;
    try {
        escrita = co_await Database().actualizarClaveUsuario(id, clave);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo actualizar la contraseña del Super Admin"), errorText(e));
    }
    if (!self || !abierto()) co_return;
    _guardando = false;
    actualizarBotones();
    if (!escrita) {
        _mostrarToast(QStringLiteral("Error"), QStringLiteral("No se pudo actualizar la contraseña."));
        co_return;
    }
    _mostrarToast(QStringLiteral("Éxito"), QStringLiteral("Contraseña actualizada correctamente."), true);
    accept();
}
