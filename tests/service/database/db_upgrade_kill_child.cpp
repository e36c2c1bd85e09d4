// Opens the database of the documents folder with the application's collections, upgrading it when
// an earlier version wrote it. Tells "started" at the upgrade's first progress report; with a
// report number it is killed when that report reaches the window's thread, as a power cut or a crash
// would stop it while the upgrade goes on. Tells "opened" when the database is open.
#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "model/collections.h"
#include "service/database/database.h"

static QCoro::Task<QString> openIt() {
    try {
        co_await Database().db();
        co_return QStringLiteral("opened");
    } catch (const std::exception& e) {
        co_return QStringLiteral("failed: ") + QString::fromUtf8(e.what());
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int killAt = argc > 1 ? std::atoi(argv[1]) : -1;
    Database::setSchemasForTesting(collectionSchemas());
    int reports = 0;
    Database::setUpgradeProgress([&reports, killAt](int) {
        if (reports++ == 0) {
            std::fputs("started\n", stdout);
            std::fflush(stdout);
        }
        if (reports == killAt) std::raise(SIGKILL);
    });
    const QString outcome = QCoro::waitFor(openIt());
    std::fputs((outcome + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
    return 0;
}
