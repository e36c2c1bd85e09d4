// Clears the database and is killed right after the given step of the clearing, as a power cut or a
// crash would stop it; step 0 lets the clearing run to its end.
#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "model/collections.h"
#include "service/database/database.h"
#include "service/fiscal/attempt_journal.h"

static QCoro::Task<QString> clear() {
    try {
        co_await Database().clearAllData();
        co_return QStringLiteral("cleared");
    } catch (const std::exception& e) {
        co_return QStringLiteral("failed: ") + QString::fromUtf8(e.what());
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The application's own names: the ledger's files are where the test process keeps them.
    QCoreApplication::setOrganizationName("Kestrova");
    QCoreApplication::setApplicationName("kestrova");
    if (argc < 2) return 2;
    const int killAt = std::atoi(argv[1]);
    Database::setSchemasForTesting(collectionSchemas());
    AttemptJournal::pasoDeBorradoForTesting() = [killAt](int step) {
        if (step == killAt) std::raise(SIGKILL);
    };
    const QString outcome = QCoro::waitFor(clear());
    std::fputs((outcome + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
    return 0;
}
