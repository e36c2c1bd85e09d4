#include "pages/home/home.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "controller/auth_controller.h"
#include "controller/usuario_controller.h"
#include "pages/cambiar_clave/cambiar_clave_sheet.h"
#include "pages/home/account_navigation.h"
#include "pages/home/account_toast.h"
#include "pages/recuperar_clave/recuperar_clave_dialog.h"
#include "utils/logger.h"

namespace {

// Pages of the footer, one per state of "users exist" and sign-in.
enum FooterPage { kCargando, kIngresar, kCambiarClave, kRegistrar, kVacio };

QWidget* buttonRow(std::initializer_list<QPushButton*> buttons, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    for (QPushButton* b : buttons) {
        b->setParent(row);
        layout->addWidget(b);
    }
    return row;
}

void push(const QString& path) {
    if (accountNavigation().push) accountNavigation().push(path);
}

}  // namespace

Home::Home(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);

    auto* appBar = new QHBoxLayout;
    _menu = new QPushButton(style()->standardIcon(QStyle::SP_TitleBarMenuButton), QString(), this);
    _menu->setObjectName("menu");
    connect(_menu, &QPushButton::clicked, this, [this] {
        if (accountNavigation().openDrawer) accountNavigation().openDrawer(this);
    });
    appBar->addWidget(_menu);
    appBar->addWidget(new QLabel(QStringLiteral("Cuenta"), this));
    appBar->addStretch();
    _tienda = new QPushButton(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("Tienda"), this);
    connect(_tienda, &QPushButton::clicked, this, [] { push(QStringLiteral("/store")); });
    appBar->addWidget(_tienda);
    layout->addLayout(appBar);

    auto* card = new QFrame;
    card->setObjectName("cuentaCard");
    card->setFixedWidth(350);
    auto* cardLayout = new QVBoxLayout(card);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("Cuenta Login"), card));
    titleRow->addStretch();
    _logout = new QPushButton(QStringLiteral("Logout"), card);
    connect(_logout, &QPushButton::clicked, this, [this] { logout(); });
    titleRow->addWidget(_logout);
    cardLayout->addLayout(titleRow);
    cardLayout->addWidget(new QLabel(QStringLiteral("Asegúrate de haber iniciado sesión con tu cuenta"), card));
    cardLayout->addWidget(new QLabel(QStringLiteral("Nombre"), card));
    _nombre = new QLabel(card);
    _nombre->setObjectName("nombre");
    cardLayout->addWidget(_nombre);
    cardLayout->addWidget(new QLabel(QStringLiteral("Rol"), card));
    _rol = new QLabel(card);
    _rol->setObjectName("rol");
    cardLayout->addWidget(_rol);

    _footer = new QStackedWidget(card);
    auto* spinner = new QProgressBar;
    spinner->setObjectName("cargando");
    spinner->setRange(0, 0);
    _footer->insertWidget(kCargando, spinner);
    auto* recuperar = new QPushButton(QStringLiteral("Recuperar contraseña"));
    recuperar->setFlat(true);
    connect(recuperar, &QPushButton::clicked, this, [this] { RecuperarClaveDialog::abrir(this); });
    auto* login = new QPushButton(QStringLiteral("Login"));
    connect(login, &QPushButton::clicked, this, [] { push(QStringLiteral("/login")); });
    _footer->insertWidget(kIngresar, buttonRow({recuperar, login}, _footer));
    auto* cambiar = new QPushButton(QStringLiteral("Cambiar contraseña"));
    connect(cambiar, &QPushButton::clicked, this, &Home::cambiarClave);
    _footer->insertWidget(kCambiarClave, buttonRow({cambiar}, _footer));
    auto* registrar = new QPushButton(QStringLiteral("Registrar Super Admin"));
    connect(registrar, &QPushButton::clicked, this, &Home::registrarSuperAdmin);
    _footer->insertWidget(kRegistrar, buttonRow({registrar}, _footer));
    _footer->insertWidget(kVacio, new QWidget);
    cardLayout->addWidget(_footer);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->addWidget(card, 0, Qt::AlignHCenter);
    contentLayout->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    layout->addWidget(scroll);

    connect(&authController().sesion, &ObservableBase::changed, this, &Home::actualizar);
    connect(&usuarioController().existenUsuarios, &ObservableBase::changed, this, &Home::actualizar);
    actualizar();
}

void Home::actualizar() {
    const std::optional<UsuarioModel> usuario = authController().usuarioEnSesion();
    const Computed<bool>& existen = usuarioController().existenUsuarios;
    const bool conSesion = usuario.has_value();

    _menu->setVisible(conSesion);
    _tienda->setVisible(conSesion);
    _nombre->setText(usuario ? usuario->nombre : QString());
    _rol->setText(usuario ? usuario->perfil : QString());

    FooterPage footer = kVacio;
    bool hayUsuarios = false;
    if (existen.isLoading()) {
        footer = kCargando;
    } else if (!existen.hasError() && existen.value()) {
        hayUsuarios = *existen.value();
        footer = !hayUsuarios ? kRegistrar : conSesion ? kCambiarClave : kIngresar;
    }
    _footer->setCurrentIndex(footer);
    _logout->setVisible(hayUsuarios && !existen.isLoading() && conSesion);
}

void Home::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(_esperandoFormulario, false)) usuarioController().existenUsuarios.refresh();
}

void Home::registrarSuperAdmin() {
    // No user chosen: the user form creates a new one, and offers "Super Admin" while none exists.
    usuarioController().usuarioSeleccionado.set(std::nullopt);
    _esperandoFormulario = true;
    push(QStringLiteral("/users/form"));
}

void Home::cambiarClave() {
    if (_sheet) return;
    _sheet = new CambiarClaveSheet(window());
    connect(_sheet, &CambiarClaveSheet::closeRequested, _sheet, &QObject::deleteLater);
    _sheet->setAutoFillBackground(true);
    const QRect area = window()->rect();
    _sheet->setGeometry(area.right() - 400, 0, 400, area.height());
    _sheet->show();
    _sheet->raise();
}

QCoro::Task<> Home::logout() {
    const std::optional<std::optional<AuthModel>>& sesion = authController().sesion.value();
    if (!sesion || !*sesion) co_return;
    QPointer<Home> self(this);
    try {
        // Ends the session and its login log; nobody is the seller any more.
        co_await authController().cerrarSesion();
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al cerrar sesión"), errorText(e));
        if (self)
            showAccountToast(this, AccountToast::failure, QStringLiteral("Error"),
                             QStringLiteral("No se pudo cerrar la sesión"));
        co_return;
    }
    usuarioController().existenUsuarios.refresh();
    if (!self) co_return;
    showAccountToast(this, AccountToast::success, QStringLiteral("Sesión cerrada"),
                     QStringLiteral("Has cerrado sesión correctamente"));
}
