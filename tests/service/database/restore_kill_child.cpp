// Restores the backup named on the command line and is killed right after the given step of the
// swap, as a power cut or a crash would stop it; step 0 lets the restore run to its end.
#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/database/database.h"
#include "service/storage/restore_swap.h"
#include "support/test_records.h"

static QCoro::Task<QString> restoreFrom(QString path) {
    try {
        const bool restored = bool(co_await Database().restoreDB(path));
        co_return restored ? QStringLiteral("restored") : QStringLiteral("not restored");
    } catch (const std::exception& e) {
        co_return QStringLiteral("failed: ") + QString::fromUtf8(e.what());
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The application's own names: its installation records (the archive of cleared documents
    // among them) are where the test process keeps them.
    QCoreApplication::setOrganizationName("Kestrova");
    QCoreApplication::setApplicationName("kestrova");
    if (argc < 3) return 2;
    const int killAt = std::atoi(argv[1]);
    std::vector<const SchemaInfo*> schemas = testSchemas();
    schemas.push_back(&TiendaModel::schema());
    schemas.push_back(&VentaModel::schema());
    Database::setSchemasForTesting(schemas);
    restore_swap::setStepHookForTesting([killAt](int step) {
        if (step == killAt) std::raise(SIGKILL);
    });
    const QString outcome = QCoro::waitFor(restoreFrom(QString::fromLocal8Bit(argv[2])));
    std::fputs((outcome + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
    return 0;
}
