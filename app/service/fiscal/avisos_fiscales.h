#pragma once

// The notices of what the settling of interrupted sends did (AvisoFiscalModel): written in the very
// transaction that settles, so a kill cannot settle a document in silence, and listed until a user
// marks them seen. They are the one record of what a start settled: each names its document by
// identity, never by row id, and follows it through a restore or a clearing; one not yet seen is
// never lost by either.

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "model/aviso_fiscal_model.h"
#include "model/venta_model.h"
#include "service/fiscal/identidad_documento.h"

class DbHandle;

// The screen that lists notices and uncertain entries, named in what the notices say to do.
inline const QString kPantallaPorAsentar = QStringLiteral("Documentos por asentar");

class AvisosFiscales {
  public:
    // Inside the settling's write transaction: one notice per line that settling attempt `intento`
    // gave, each followed by what to do, read from where the attempt and its document now stand.
    static void anotarEn(DbHandle& h, int64_t intento, const QStringList& lineas);
    // What to do after a settling, for a document of kind `tipo` (IntentoModel's kinds): `guardado`
    // when it is stored now, `porVerificar` when stored without a known CUFE.
    static QString queHacer(const QString& tipo, bool guardado, bool porVerificar);

    // The document a notice is about; none for a notice that names none.
    static std::optional<IdentidadDocumento> identidadDe(const AvisoFiscalModel& aviso);

    // read: the notices nobody marked seen, oldest first. The text of one whose stored document this
    // database no longer holds ends saying where it went.
    static QCoro::Task<std::vector<AvisoFiscalModel>> sinVer();
    // synchronous write: marks notice `id` seen by `usuario`; false when there is no such notice.
    static QCoro::Task<bool> marcarVisto(int64_t id, QString usuario);

    // An invoice the settling stored, told by a notice nobody has seen yet: the invoice as it was
    // stored, and as this database holds it now (found by its identity; none when it is not here).
    struct FacturaGuardada {
        AvisoFiscalModel aviso;
        VentaModel comoSeGuardo;
        std::optional<VentaModel> ahora;
    };
    // read: those invoices, oldest first.
    static QCoro::Task<std::vector<FacturaGuardada>> facturasGuardadasSinVer();

    // Inside the restore's write transaction on the restored database: the notices of the replaced
    // database `previousFile` that nobody has seen are kept (one the restored file holds too stays
    // once, seen when either copy was). One whose document the restored database does not hold says
    // where it is. Yields how many were carried.
    static int conservarTrasRestaurar(DbHandle& h, const QString& previousFile);
    // A clearing's step, on the storage thread, before it removes anything: the notices nobody has
    // seen are written whole and synced to a file beside the master key, each saying where its
    // document goes. The next opening of a database takes them back, then removes the file
    // (recuperarTrasBorrado). Throws DatabaseError when the file cannot be written.
    static void guardarParaBorrado(DbHandle& h);
    // On the storage thread, when a database opens. Failures are logged; the file then stays.
    static void recuperarTrasBorrado(DbHandle& h);
    static QString archivoDeBorrado();
};
