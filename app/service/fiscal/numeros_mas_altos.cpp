/*
 * Finds the highest number by reading one column row by row and comparing the values as integers,
 * for the numbered documents or the journal. Unusable text counts as 0 and so never wins, and a
 * missing table gives 0. The journal search also skips numbers above a cap, read from the store's
 * sequence unless the caller gives it.
 */
#include "service/fiscal/numeros_mas_altos.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "model/intento_model.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/storage/db_handle.h"

namespace {

// A number of ours: one to ten digits, nothing else (a value read back from a file may be anything).
int64_t numeroValido(const unsigned char* text) {
    if (!text) return 0;
    const QString t = QString::fromUtf8(reinterpret_cast<const char*>(text)).trimmed();
    if (t.isEmpty() || t.size() > 10) return 0;
    for (const QChar c : t)
        if (c < u'0' || c > u'9') return 0;
    // Ten digits fit an int64_t, so the conversion cannot overflow; "0000000012" gives 12.
    return t.toLongLong();
}

int64_t masAltoEn(DbHandle& h, const SchemaInfo& schema, const QString& columna, const QString& condicion,
                  int64_t tope = std::numeric_limits<int64_t>::max()) {
    if (!h.schemaNamed(schema.name())) return 0;
    int64_t alto = 0;
    h.forEachRow(QStringLiteral("SELECT ") + DbHandle::quoted(columna) + QStringLiteral(" FROM ") +
                     DbHandle::quoted(schema.name()) + QStringLiteral(" WHERE ") + condicion,
                 {}, [&](sqlite3_stmt* s) {
                     const int64_t n = numeroValido(sqlite3_column_text(s, 0));
                     // Past the cap a row is skipped, not lowered to it: of 7, 12 and 40 with a
                     // cap of 20, the result is 12.
                     if (n <= tope) alto = std::max(alto, n);
                 });
    return alto;
}

}  // namespace

// IS NOT also keeps rows whose estado is NULL, which <> 2 would drop, so an entry without a state
// still counts.
int64_t numeroMasAltoDelDiario(DbHandle& h, int64_t tope) {
    return masAltoEn(h, IntentoModel::schema(), QStringLiteral("numero"),
                     QStringLiteral("\"estado\" IS NOT 2 AND \"tipo\" IN ('factura', 'nota')"), tope);
}

int64_t numeroMasAltoDelDiario(DbHandle& h) {
    // This widest cap stays when there is no store or its sequence does not parse.
    int64_t tope = std::numeric_limits<int64_t>::max();
    if (h.schemaNamed(TiendaModel::schema().name()))
        if (const std::optional<TiendaModel> tienda = h.collection<TiendaModel>().where().findFirst()) try {
                tope = Secuencial::parse(tienda->secuencial).numero;
            } catch (const std::exception&) {
                // Not a sequence: every entry counts.
            }
    return numeroMasAltoDelDiario(h, tope);
}

int64_t numeroMasAltoDeDocumentos(DbHandle& h) {
    return masAltoEn(h, VentaModel::schema(), QStringLiteral("numeroFactura"),
                     QStringLiteral("\"numeroFactura\" IS NOT NULL"));
}
