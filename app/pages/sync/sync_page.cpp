/*
 * Shows whether the hosted database is configured and whether it answers. Each check() first reads
 * the server address and hands it to showSettings(), which fills the labels and makes the check
 * stop when there is none; otherwise it pings the server and puts the outcome in the status label
 * and in _reach. _reach also serves as the lock that keeps a second ping from starting while one
 * runs. check() is a static coroutine holding a QPointer, because the page may be closed during
 * either wait.
 */
#include "pages/sync/sync_page.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/components/card.h"
#include "pages/components/tone.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "routes/app_router.h"
#include "service/backend/supabase_helper.h"
#include "utils/logger.h"

Sync::Sync(QWidget* parent) : AppScaffold(QStringLiteral("Sync"), parent) {
    setObjectName(QStringLiteral("Sync"));
    setDrawer([] { return new NavDrawer; });

    auto* card =
        new Card(QStringLiteral("Base de datos alojada"),
                 QStringLiteral("Donde se guardan las notas de solicitud y las cuentas registradas"));
    _configured = new QLabel;
    _configured->setObjectName(QStringLiteral("configured"));
    _address = new QLabel;
    _address->setObjectName(QStringLiteral("address"));
    _address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _status = new QLabel;
    _status->setObjectName(QStringLiteral("reach"));
    _status->setWordWrap(true);
    card->addContent(_configured);
    card->addContent(_address);
    card->addContent(_status);
    // Accounts of the hosted service are made on "/register", and only there.
    QPushButton* signUp = card->addFooterButton(QStringLiteral("Crear cuenta"), ButtonVariant::ghost);
    connect(signUp, &QPushButton::clicked, this, [this] {
        if (AppRouter* router = AppRouter::of(this)) router->push(QStringLiteral("/register"));
    });
    _checkButton = card->addFooterButton(QStringLiteral("Comprobar"), ButtonVariant::outline);
    connect(_checkButton, &QPushButton::clicked, this, [this] { check(QPointer<Sync>(this)); });

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->addWidget(card);
    layout->addStretch();
    setBody(body);

    // Checked at once, and again on "Comprobar", which reads the settings anew (on the worker thread).
    QTimer::singleShot(0, this, [this] { check(QPointer<Sync>(this)); });
}

bool Sync::showSettings(const std::optional<QString>& address) {
    _configured->setText(address ? QStringLiteral("Configurada: sí") : QStringLiteral("Configurada: no"));
    _address->setText(QStringLiteral("Servidor: ") + address.value_or(QStringLiteral("-")));
    // Without an address no ping follows, so _reach goes back to unknown even if an earlier check
    // had found the server reachable.
    if (!address) {
        _status->setText(
            QStringLiteral("Falta la conexión en la configuración de instalación (hosteddb/...)."));
        _status->setStyleSheet(toneTextStyle(Tone::error));
        _reach = Reach::unknown;
    }
    return address.has_value();
}

QCoro::Task<void> Sync::check(QPointer<Sync> self) {
    if (!self || self->_reach == Reach::checking) co_return;
    const std::optional<QString> address = co_await SupabaseHelper::serverAddressAside();
    // Two quick clicks can both be waiting for the address, as _reach is not yet "checking" then.
    // The first to resume sets it below with no wait in between, so the second stops here.
    if (!self || self->_reach == Reach::checking || !self->showSettings(address)) co_return;
    self->_reach = Reach::checking;
    self->_checkButton->setEnabled(false);
    self->_status->setText(QStringLiteral("Comprobando…"));
    QString failure;
    try {
        co_await SupabaseHelper().ping();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        appLog().warning(QStringLiteral("La base de datos alojada no responde"), failure);
    }
    // The ping may outlast the page, so the members are touched again only if it still exists.
    if (!self) co_return;
    self->_reach = failure.isEmpty() ? Reach::reachable : Reach::unreachable;
    self->_status->setText(failure.isEmpty() ? QStringLiteral("Estado: responde")
                                             : QStringLiteral("Estado: no responde. ") + failure);
    self->_status->setStyleSheet(toneTextStyle(failure.isEmpty() ? Tone::success : Tone::error));
    self->_checkButton->setEnabled(true);
}
