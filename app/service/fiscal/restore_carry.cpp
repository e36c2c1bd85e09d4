#include "service/fiscal/restore_carry.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>

#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/avisos_fiscales.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/ledger_numbers.h"
#include "service/fiscal/store_sequence.h"
#include "service/storage/db_handle.h"
#include "utils/logger.h"

ConservadoTrasRestaurar conservarTrasRestaurar(DbHandle& h, const ordered_json& carried,
                                               const QString& previousFile) {
    // What earlier clearings dropped comes back with every restore, whether or not a clearing came
    // after the backup: a document once issued is never lost here.
    const std::shared_ptr<DbHandle> archivo = DocumentArchive::abrirParaLeer();
    const struct Cierre {
        const std::shared_ptr<DbHandle>& h;
        ~Cierre() {
            try {
                if (h) h->close(false);
            } catch (const std::exception& e) {
                appLog().warning(QStringLiteral("No se pudo cerrar el archivo de documentos"), errorText(e));
            }
        }
    } cierre{archivo};
    Traspaso t, archivados;
    const bool hayPrevio = QFileInfo::exists(previousFile);
    // Only the restored file's own store's documents go into it; the others stay in the archive
    // (the swap archived the replaced database's first when any of them would be left out).
    const std::optional<EmisorDocumento> destino = emisorDeBase(h);
    const std::optional<EmisorDocumento> previo = hayPrevio ? emisorDeArchivo(previousFile) : std::nullopt;
    h.writeTxnSync([&] {
        t = conservarDocumentos(h, hayPrevio ? std::optional(deArchivo(previousFile)) : std::nullopt,
                                SoloDelEmisor{destino, previo});
        // An archived document without a CUFE is taken for the replaced database's store's.
        if (archivo) archivados = conservarDocumentos(h, deBase(*archivo), SoloDelEmisor{destino, previo});
        if (archivo) DocumentArchive::aplicarBorrados(h, *archivo);
        // Records that refer to documents of the replaced database are carried here, in this same
        // transaction.
        AttemptJournal::conservarTrasRestaurar(h, previousFile);
        AvisosFiscales::conservarTrasRestaurar(h, previousFile);
        // An entry not closed of the restored file, readable or not, may be the service's: its number
        // is used.
        conservarSecuencialTrasRestaurar(
            h, carried, std::max({t.numeroMasAlto, archivados.numeroMasAlto, numeroMasAltoDelDiario(h)}) + 1);
    });
    if (t.llevados > 0)
        appLog().info(QStringLiteral("La restauración conservó %1 documentos emitidos que la copia no tenía")
                          .arg(t.llevados));
    if (archivados.llevados > 0)
        appLog().info(QStringLiteral("La restauración recuperó %1 documentos emitidos que un borrado había "
                                     "archivado")
                          .arg(archivados.llevados));
    if (t.alDia + archivados.alDia > 0)
        appLog().info(QStringLiteral("La restauración conservó el estado más reciente de %1 documentos")
                          .arg(t.alDia + archivados.alDia));
    // Those of the replaced database left out are in the archive too: counted once, there.
    const int dejados = archivo ? archivados.deOtroEmisor : t.deOtroEmisor;
    if (dejados > 0)
        appLog().info(
            QStringLiteral("La restauración dejó en el archivo %1 documentos de otra tienda, sucursal o "
                           "punto de facturación que los de la copia restaurada")
                .arg(dejados));
    return ConservadoTrasRestaurar{t.llevados + archivados.llevados, dejados};
}
