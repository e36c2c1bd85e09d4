/*
 * Carries the numbered documents of a replaced database into the restored one and works out the
 * lowest number the sequence may go on from. Documents are compared by a key of number and CUFE.
 * The carry-over, the attempt journal and the sequence are handled in that order inside one write
 * transaction, since the sequence depends on the documents already stored.
 */
#include "service/restore_carry.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QSet>

#include "model/venta_model.h"
#include "service/attempt_journal.h"
#include "service/db_handle.h"
#include "service/restore_swap.h"
#include "service/store_sequence.h"
#include "utils/logger.h"

namespace {

// A document told apart by its number (0000000045 and 45 alike) and its CUFE.
QString clave(const std::optional<QString>& numero, const QString& cufe) {
    QString n = numero.value_or(QString()).trimmed();
    bool digits = !n.isEmpty();
    for (const QChar c : n) digits = digits && c >= u'0' && c <= u'9';
    if (digits) {
        // The last digit is kept: "0000000045" becomes "45" and "000" becomes "0", not an empty
        // number.
        qsizetype i = 0;
        while (i + 1 < n.size() && n[i] == u'0') ++i;
        n = n.mid(i);
    }
    return n + u'|' + cufe;
}

// A NULL column gives a null string. The text is fetched before its size, so the size counts UTF-8
// bytes.
QString texto(sqlite3_stmt* s, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, i)) : QString();
}

// Used on both databases, so the two sides of the comparison leave out the same unnumbered rows.
const QString kNumerados = QStringLiteral("\"numeroFactura\" IS NOT NULL AND trim(\"numeroFactura\") <> ''");

int conservarDocumentos(DbHandle& h, const QString& previousFile) {
    if (!h.schemaNamed(VentaModel::schema().name()) || !QFileInfo::exists(previousFile)) return 0;
    const QString tabla = DbHandle::quoted(VentaModel::schema().name());
    QSet<QString> presentes;
    h.forEachRow("SELECT \"numeroFactura\", \"cufe\" FROM " + tabla + " WHERE " + kNumerados, {},
                 [&](sqlite3_stmt* s) { presentes.insert(clave(texto(s, 0), texto(s, 1))); });
    int llevados = 0;
    auto ventas = ventaModels(h);
    for (const StoredRow& row : restore_swap::readRows(previousFile, VentaModel::schema(), kNumerados)) {
        VentaModel venta = VentaModel::schema().decode(row.id, row.columns);
        const QString k = clave(venta.numeroFactura, venta.cufe);
        if (presentes.contains(k)) continue;
        // Its own id when free, so a reference to it still holds; else a new one.
        if (ventas.get(row.id)) venta.id = std::nullopt;
        ventas.put(venta);
        // Adding the key here means two old rows with the same number and CUFE are carried once.
        presentes.insert(k);
        ++llevados;
    }
    return llevados;
}

// The highest document number among the stored documents; 0 when there is none.
int64_t numeroMasAlto(DbHandle& h) {
    if (!h.schemaNamed(VentaModel::schema().name())) return 0;
    int64_t alto = 0;
    h.forEachRow("SELECT \"numeroFactura\" FROM " + DbHandle::quoted(VentaModel::schema().name()) +
                     " WHERE " + kNumerados,
                 {}, [&](sqlite3_stmt* s) {
                     bool ok = false;
                     const qlonglong n = texto(s, 0).trimmed().toLongLong(&ok);
                     // Numbers that are not plain integers, or overflow 64 bits, are skipped:
                     // "0000000045" and "A-90" give 45.
                     if (ok && n > alto) alto = n;
                 });
    return alto;
}

}  // namespace

int conservarTrasRestaurar(DbHandle& h, const ordered_json& carried, const QString& previousFile) {
    int llevados = 0;
    h.writeTxnSync([&] {
        llevados = conservarDocumentos(h, previousFile);
        AttemptJournal::conservarTrasRestaurar(h, previousFile);
        // Read after the documents are carried, so theirs count too: a highest number of 45 passes
        // 46, and no documents passes 1.
        conservarSecuencialTrasRestaurar(h, carried, numeroMasAlto(h) + 1);
    });
    if (llevados > 0)
        appLog().info(QStringLiteral("La restauración conservó %1 documentos emitidos que la copia no tenía")
                          .arg(llevados));
    return llevados;
}
