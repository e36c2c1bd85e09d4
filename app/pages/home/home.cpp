/*
 * Shows the signed-in account on a card and offers the actions that fit the current state. Changes
 * to the session or to the existence of users both lead to actualizar, which recomputes the
 * drawer, title button, labels and Logout, then lets mostrarFooter choose the footer. The button
 * handlers navigate, open a sheet or end the session, and the screen follows from the observed
 * values rather than being set by them.
 */
#include "pages/home/home.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "controller/auth_controller.h"
#include "controller/usuario_controller.h"
#include "pages/cambiar_clave/cambiar_clave_sheet.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/card.h"
#include "pages/components/icons.h"
#include "pages/components/side_sheet.h"
#include "pages/components/toast.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/recuperar_clave/recuperar_clave_dialog.h"
#include "routes/app_router.h"
#include "utils/logger.h"

namespace {

void push(QWidget* page, const QString& path) {
    // Does nothing when the page is not inside a router.
    if (AppRouter* router = AppRouter::of(page)) router->push(path);
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName("cardDescription");
    return label;
}

}  // namespace

Home::Home(QWidget* parent) : AppScaffold(QStringLiteral("Cuenta"), parent) {
    setObjectName("Home");

    _card = new Card(QStringLiteral("Cuenta Login"),
                     QStringLiteral("Asegúrate de haber iniciado sesión con tu cuenta"));
    _card->setFixedWidth(350);
    _logout = makeButton(QStringLiteral("Logout"), ButtonVariant::destructiveOutline);
    connect(_logout, &QPushButton::clicked, this, [this] { logout(); });
    _card->setTitleTrailing(_logout);
    _card->addContent(caption(QStringLiteral("Nombre"), _card));
    _nombre = new QLabel(_card);
    _nombre->setObjectName("nombre");
    _card->addContent(_nombre);
    _card->addContent(caption(QStringLiteral("Rol"), _card));
    _rol = new QLabel(_card);
    _rol->setObjectName("rol");
    _card->addContent(_rol);

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->addWidget(_card, 0, Qt::AlignHCenter);
    bodyLayout->addStretch();
    setBody(body, /*scrollable*/ true);

    connect(&authController().sesion, &ObservableBase::changed, this, &Home::actualizar);
    connect(&usuarioController().existenUsuarios, &ObservableBase::changed, this, &Home::actualizar);
    // The signals report only later changes, so the first state is drawn by hand.
    actualizar();
}

void Home::actualizar() {
    const std::optional<UsuarioModel> usuario = authController().usuarioEnSesion();
    const Computed<bool>& existen = usuarioController().existenUsuarios;
    const bool conSesion = usuario.has_value();

    // The drawer and the store button belong to a signed-in user only.
    if (conSesion != hasDrawer())
        setDrawer(conSesion ? std::function<QWidget*()>([] { return new NavDrawer; })
                            : std::function<QWidget*()>());
    // The button's presence serves as the record of what is shown, so title buttons are rebuilt
    // only when a session starts or ends, not on every change.
    if (conSesion != (titleButton(QStringLiteral("Tienda")) != nullptr)) {
        clearTitleButtons();
        if (conSesion)
            connect(addTitleButton(QStringLiteral("Tienda"), ButtonVariant::ghost, QStringLiteral("store")),
                    &QPushButton::clicked, this, [this] { push(this, QStringLiteral("/store")); });
    }
    _nombre->setText(usuario ? usuario->nombre : QString());
    _rol->setText(usuario ? usuario->perfil : QString());

    // Has three states: true, false, or empty while the answer is loading or has failed.
    std::optional<bool> hayUsuarios;
    if (!existen.isLoading() && !existen.hasError()) hayUsuarios = existen.value();
    // An empty optional does not equal true, so Logout also stays hidden while the answer is
    // unknown.
    _logout->setVisible(hayUsuarios == true && conSesion);
    mostrarFooter(existen.isLoading(), hayUsuarios, conSesion);
}

// The first matching case wins: loading hides everything else, an unknown answer gives an empty
// footer, and the session matters only once users are known to exist. With users present, signing
// in moves the footer from "ingresar" to "cambiar".
void Home::mostrarFooter(bool cargando, std::optional<bool> hayUsuarios, bool conSesion) {
    // Rebuilt only when its state changes, so a button is not deleted under the click that changed it.
    const QString estado = cargando        ? QStringLiteral("cargando")
                           : !hayUsuarios  ? QStringLiteral("vacio")
                           : !*hayUsuarios ? QStringLiteral("registrar")
                           : conSesion     ? QStringLiteral("cambiar")
                                           : QStringLiteral("ingresar");
    if (estado == _footerShown) return;
    _footerShown = estado;
    _card->clearFooter();
    if (estado == QLatin1String("cargando")) {
        auto* spinner = new QProgressBar(_card);
        spinner->setObjectName("cargando");
        // Equal limits make the bar a busy indicator with no percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedWidth(80);
        _card->footerLayout()->addWidget(spinner);
    } else if (estado == QLatin1String("ingresar")) {
        connect(_card->addFooterButton(QStringLiteral("Recuperar contraseña"), ButtonVariant::ghost),
                &QPushButton::clicked, this, [this] { RecuperarClaveDialog::abrir(this); });
        connect(_card->addFooterButton(QStringLiteral("Login"), ButtonVariant::successOutline),
                &QPushButton::clicked, this, [this] { push(this, QStringLiteral("/login")); });
    } else if (estado == QLatin1String("cambiar")) {
        connect(_card->addFooterButton(QStringLiteral("Cambiar contraseña"), ButtonVariant::primary),
                &QPushButton::clicked, this, &Home::cambiarClave);
    } else if (estado == QLatin1String("registrar")) {
        connect(_card->addFooterButton(QStringLiteral("Registrar Super Admin"), ButtonVariant::primary),
                &QPushButton::clicked, this, &Home::registrarSuperAdmin);
    }
}

void Home::showEvent(QShowEvent* event) {
    AppScaffold::showEvent(event);
    // The flag is read and cleared in one step, so returning from the user form asks once whether
    // users exist, and ordinary shows do not.
    if (std::exchange(_esperandoFormulario, false)) usuarioController().existenUsuarios.refresh();
}

void Home::registrarSuperAdmin() {
    // No user chosen: the user form creates a new one, and offers "Super Admin" while none exists.
    usuarioController().usuarioSeleccionado.set(std::nullopt);
    // Set before navigating, so that it is in place when this page is next shown.
    _esperandoFormulario = true;
    push(this, QStringLiteral("/users/form"));
}

void Home::cambiarClave() {
    // While a sheet is held, another click opens no second one.
    if (_sheet) return;
    _sheet = SideSheet::open(this, new CambiarClaveSheet);
}

QCoro::Task<> Home::logout() {
    const std::optional<std::optional<AuthModel>>& sesion = authController().sesion.value();
    // The outer optional is empty when the session has no value, the inner one when nobody is
    // signed in. Either way there is nothing to end.
    if (!sesion || !*sesion) co_return;
    // The page may be destroyed during the wait, so it is checked before each toast.
    QPointer<Home> self(this);
    try {
        // Ends the session and its login log; nobody is the seller any more.
        co_await authController().cerrarSesion();
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al cerrar sesión"), errorText(e));
        if (self)
            Toast::show(this, ToastKind::error, QStringLiteral("Error"),
                        QStringLiteral("No se pudo cerrar la sesión"));
        co_return;
    }
    // Runs before the page check because the controller does not belong to the page: the refresh
    // is due even if the page has gone.
    usuarioController().existenUsuarios.refresh();
    if (!self) co_return;
    Toast::show(this, ToastKind::success, QStringLiteral("Sesión cerrada"),
                QStringLiteral("Has cerrado sesión correctamente"));
}
