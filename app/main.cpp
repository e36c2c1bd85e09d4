#include "main.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cstdlib>
#include <iostream>
#include <memory>

#if !defined(_WIN32)
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>
#endif

#include "app_initializer.h"
#include "controller/auth_controller.h"
#include "helper/master_key.h"
#include "my_app.h"
#include "pages/components/app_style.h"
#include "pages/components/database_upgrade_progress.h"
#include "service/backend/supabase_helper.h"
#include "service/database/database.h"
#include "utils/installation_settings.h"
#include "utils/logger.h"

namespace {

void showFailureBox(const QString& detail, std::function<void()> dismissed) {
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Kestrova"),
                                QStringLiteral("Kestrova no pudo iniciarse."), QMessageBox::Ok);
    box->setObjectName(QString::fromLatin1(kStartupFailureBoxName));
    box->setInformativeText(detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [dismissed = std::move(dismissed)] { dismissed(); });
    box->open();
}

QCoro::Task<void> runInitializer() {
    co_await AppInitializer::init();
    // The master key is read (or made) once here, before the window shows, so that sealing the
    // store's secrets later finds it in memory. A key that cannot be read fails again where it is
    // needed, with its reason told there.
    try {
        (void)MasterKey::instance();
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> runLogger() {
    co_await AppLogger::init();
    for (const QString& warning : InstallationSettings::instance().warnings()) appLog().warning(warning);
}

// Request notes are written in the name of whoever is signed in at that moment.
std::optional<QString> signedInUserName() {
    const std::optional<UsuarioModel> usuario = authController().usuarioEnSesion();
    if (!usuario) return std::nullopt;
    return usuario->nombre.trimmed().isEmpty() ? usuario->correo : usuario->nombre;
}

// The host runs its own message loop, not QCoreApplication::exec(): QCoreApplication::exit() would
// only make every later turn of that loop return at once, so the process ends here instead.
void endProcess(int code) {
    std::cerr.flush();
    std::exit(code);
}

#if !defined(_WIN32)
int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
}

// A session that ends (SIGTERM, or Ctrl+C in the terminal that started it) closes the windows as the
// user would, so the host ends normally; a start-up failure still on screen then ends with its code.
void closeWindowsOnTermination() {
    if (terminationPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationPipe) != 0) return;
    auto* notifier =
        new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(terminationPipe[0], &byte, 1);
        QApplication::closeAllWindows();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
#endif

// While it lives, the upgrade of the database being opened shows its progress in the view, before
// the root view; the progress goes with it.
class UpgradeProgressShown {
  public:
    explicit UpgradeProgressShown(QPointer<QWidget> view) : _view(std::move(view)) {
        Database::setUpgradeProgress([this](double percent) { show(percent); });
    }
    ~UpgradeProgressShown() {
        Database::setUpgradeProgress({});
        delete _shown.data();
    }
    UpgradeProgressShown(const UpgradeProgressShown&) = delete;
    UpgradeProgressShown& operator=(const UpgradeProgressShown&) = delete;

  private:
    void show(double percent) {
        if (!_view) return;
        if (!_shown) {
            _shown = new DatabaseUpgradeProgress;
            auto* layout = _view->layout() ? _view->layout() : new QVBoxLayout(_view);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(_shown);
        }
        _shown->setPercent(percent);
    }
    QPointer<QWidget> _view;
    QPointer<DatabaseUpgradeProgress> _shown;
};

}  // namespace

StartupSteps StartupSteps::standard() {
    StartupSteps steps;
    steps.initialize = runInitializer;
    steps.startLog = runLogger;
    steps.rootView = [] { return new MyApp; };
    steps.showFailure = showFailureBox;
    steps.exit = endProcess;
    return steps;
}

QCoro::Task<bool> startApplication(QPointer<QWidget> view, StartupSteps steps) {
    QString failure;
    try {
        if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
            applyAppStyle(*application);
        QLocale::setDefault(QLocale(QStringLiteral("es_ES")));
        {
            // The seeding opens the database: an upgrade it needs shows its progress in the view.
            const UpgradeProgressShown shown(view);
            co_await steps.initialize();
        }
        co_await steps.startLog();
        SupabaseHelper::setCurrentUserProvider(signedInUserName);
        if (!view) co_return false;  // the engine went away meanwhile
        QWidget* root = steps.rootView();
        auto* layout = view->layout() ? view->layout() : new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);
        co_return true;
    } catch (const std::exception& e) {
        failure = redactSecrets(QString::fromUtf8(e.what()));
    } catch (...) {
        failure = QStringLiteral("Error desconocido");
    }
    // Without a root view the engine draws nothing: the user must learn why, and the process ends.
    std::cerr << "Kestrova no pudo iniciarse: " << failure.toStdString() << std::endl;
    if (!AppLogger::logFilePath().isEmpty())
        appLog().severe(QStringLiteral("Kestrova no pudo iniciarse"), failure);
    auto exit = steps.exit;
    steps.showFailure(failure, [exit] { exit(1); });
    co_return false;
}

extern "C" KESTROVA_APP_EXPORT int kestrova_app_main(int argc, char** argv, QWidget* view) {
    // The host's arguments are not used.
    (void)argc;
    (void)argv;
    if (!view) return 1;
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QCoreApplication::setApplicationName(QStringLiteral("kestrova"));
#if !defined(_WIN32)
    closeWindowsOnTermination();
#endif
    startApplication(view, StartupSteps::standard());
    return 0;
}
