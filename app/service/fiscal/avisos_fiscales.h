#pragma once

// The notices of what the settling of interrupted sends did (AvisoFiscalModel): written in the very
// transaction that settles, so a kill cannot settle a document in silence, and listed until a user
// marks them seen.

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <vector>

#include "model/aviso_fiscal_model.h"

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

    // read: the notices nobody marked seen, oldest first.
    static QCoro::Task<std::vector<AvisoFiscalModel>> sinVer();
    // synchronous write: marks notice `id` seen by `usuario`; false when there is no such notice.
    static QCoro::Task<bool> marcarVisto(int64_t id, QString usuario);
};
