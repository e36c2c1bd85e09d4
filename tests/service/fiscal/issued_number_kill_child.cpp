// Stores the sale numbered argv[1] with its sequence and is killed at the given step of the
// issued-number record's write (argv[2]; "commit" right after the sale has committed), as a power
// cut or a crash would stop it.
#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "model/collections.h"
#include "service/database/database.h"
#include "service/fiscal/issued_number_record.h"

static QCoro::Task<QString> store(VentaModel venta) {
    try {
        co_await Database().agregarVentaConSecuencial(std::move(venta));
        co_return QStringLiteral("stored");
    } catch (const std::exception& e) {
        co_return QStringLiteral("failed: ") + QString::fromUtf8(e.what());
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The application's own names: the ledger's files are where the test process keeps them.
    QCoreApplication::setOrganizationName("Kestrova");
    QCoreApplication::setApplicationName("kestrova");
    if (argc < 3) return 2;
    using Paso = IssuedNumberRecord::Paso;
    const struct {
        const char* name;
        Paso paso;
    } pasos[] = {{"lineaEscrita", Paso::lineaEscrita},
                 {"lineaSincronizada", Paso::lineaSincronizada},
                 {"temporalEscrito", Paso::temporalEscrito},
                 {"renombrado", Paso::renombrado}};
    for (const auto& p : pasos)
        if (std::strcmp(argv[2], p.name) == 0)
            IssuedNumberRecord::pasoForTesting() = [at = p.paso](Paso step) {
                if (step == at) std::raise(SIGKILL);
            };
    Database::setSchemasForTesting(collectionSchemas());
    VentaModel v;
    v.numeroFactura = QString::fromUtf8(argv[1]).rightJustified(10, u'0');
    v.cufe = "CUFE-" + *v.numeroFactura;
    v.precioTotal = 10.7;
    v.fechaCreacion = QDateTime::currentDateTime();
    const QString outcome = QCoro::waitFor(store(v));
    std::fputs((outcome + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
    if (std::strcmp(argv[2], "commit") == 0) std::raise(SIGKILL);
    return 0;
}
