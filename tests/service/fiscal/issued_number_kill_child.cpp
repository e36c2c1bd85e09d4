// Stores the sale numbered argv[1] with its sequence and is killed at the given step of the
// issued-number record's write (argv[2]; "commit" right after the sale has committed), as a power
// cut or a crash would stop it. With argv[3] "diario" the sale is stored as the issuing road does,
// its journal entry opened first; with argv[4] "aparte" the record is taken to be on another
// filesystem than the database.
#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "model/collections.h"
#include "service/database/database.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/issued_number_record.h"

static QCoro::Task<QString> store(VentaModel venta, bool diario) {
    try {
        if (diario) {
            IntentoModel intento = AttemptJournal::de(IntentoModel::kFactura, *venta.numeroFactura, venta);
            intento = co_await AttemptJournal::abrir(
                intento, QStringLiteral("0001-002-") + QString::number(venta.numeroFactura->toLongLong()));
            co_await AttemptJournal::guardarDocumento(std::move(venta), *intento.id);
            co_return QStringLiteral("stored");
        }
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
                 {"lineaEnviada", Paso::lineaEnviada},
                 {"temporalEscrito", Paso::temporalEscrito},
                 {"renombrado", Paso::renombrado}};
    for (const auto& p : pasos)
        if (std::strcmp(argv[2], p.name) == 0)
            IssuedNumberRecord::pasoForTesting() = [at = p.paso](Paso step) {
                if (step == at) std::raise(SIGKILL);
            };
    const bool diario = argc > 3 && std::strcmp(argv[3], "diario") == 0;
    IssuedNumberRecord::otroSistemaDeArchivosForTesting() = argc > 4 && std::strcmp(argv[4], "aparte") == 0;
    Database::setSchemasForTesting(collectionSchemas());
    VentaModel v;
    v.numeroFactura = QString::fromUtf8(argv[1]).rightJustified(10, u'0');
    v.cufe = "CUFE-" + *v.numeroFactura;
    v.precioTotal = 10.7;
    v.fechaCreacion = QDateTime::currentDateTime();
    const QString outcome = QCoro::waitFor(store(v, diario));
    std::fputs((outcome + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
    if (std::strcmp(argv[2], "commit") == 0) std::raise(SIGKILL);
    return 0;
}
