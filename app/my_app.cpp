#include "my_app.h"

#include <QTimer>
#include <QVBoxLayout>

#include "connectivity_watch.h"
#include "pages/asientos/avisos_dialog.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"

MyApp::MyApp(QWidget* parent) : MyApp(ConnectivityPass::defaultHooks(), true, parent) {}

MyApp::MyApp(ConnectivityPass::Hooks hooks, bool watch, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MyApp"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setLocale(QLocale(QStringLiteral("es")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _router = new AppRouter(appRoutes(), QStringLiteral("/"), this);
    layout->addWidget(_router);

    _pass = new ConnectivityPass(std::move(hooks), this);
    if (watch) {
        _subscription = new ConnectivityWatch(internetReachable, std::chrono::seconds(30),
                                              platformWatchesBackend(), this);
        connect(_subscription, &ConnectivityWatch::changed, _pass, &ConnectivityPass::notifyChange);
    }
    // The first pass at start-up: until its check has run the flag stays false.
    QTimer::singleShot(0, _pass, &ConnectivityPass::notifyChange);
    // What the start settled from an interrupted send is shown before the counter is used.
    QTimer::singleShot(0, this, [this] { AvisosDialog::mostrarSiHay(QPointer<QWidget>(this)); });
}

MyApp::~MyApp() = default;
