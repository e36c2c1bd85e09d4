#include "service/fiscal/ledger_numbers.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "model/intento_model.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/issued_number_record.h"
#include "service/storage/db_handle.h"
#include "utils/logger.h"

namespace {

// A number of ours: one to ten digits, nothing else (a value read back from a file may be anything).
int64_t numeroValido(const unsigned char* text) {
    if (!text) return 0;
    const QString t = QString::fromUtf8(reinterpret_cast<const char*>(text)).trimmed();
    if (t.isEmpty() || t.size() > 10) return 0;
    for (const QChar c : t)
        if (c < u'0' || c > u'9') return 0;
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
                     if (n <= tope) alto = std::max(alto, n);
                 });
    return alto;
}

// Every entry not closed may be the service's, also one whose other values cannot be read; an entry
// of a cancellation or a later submission names a document already counted.
int64_t numeroMasAltoDelDiario(DbHandle& h, int64_t tope) {
    return masAltoEn(h, IntentoModel::schema(), QStringLiteral("numero"),
                     QStringLiteral("\"estado\" IS NOT 2 AND \"tipo\" IN ('factura', 'nota')"), tope);
}

}  // namespace

int64_t numeroMasAltoDelDiario(DbHandle& h) {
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

std::optional<QString> ponerAlDiaRegistroDeNumeros(DbHandle& h, std::optional<Secuencial> serie) {
    std::optional<TiendaModel> tienda;
    if (h.schemaNamed(TiendaModel::schema().name())) tienda = h.collection<TiendaModel>().where().findFirst();
    int64_t alto = 0;
    // An entry is opened under the number the sequence stands at: one past it is not this store's.
    int64_t topeDelDiario = std::numeric_limits<int64_t>::max();
    if (tienda) {
        try {
            const Secuencial s = Secuencial::parse(tienda->secuencial);
            if (!serie) serie = s;
            if (s.serie() == serie->serie()) alto = s.numero - 1;
            topeDelDiario = s.numero;
        } catch (const std::exception&) {
            // Not a sequence: the documents still say how far it went.
        }
    }
    if (!serie) return std::nullopt;
    // The documents and the entries of the database are its store's; with no store (a cleared
    // database) the entries carried over count for every point.
    bool deLaSerie = !tienda;
    if (tienda) {
        try {
            deLaSerie = Secuencial::parse(tienda->secuencial).serie() == serie->serie();
        } catch (const std::exception&) {
            deLaSerie = true;
        }
    }
    if (deLaSerie) {
        alto = std::max(alto, numeroMasAltoDeDocumentos(h));
        alto = std::max(alto, numeroMasAltoDelDiario(h, topeDelDiario));
    }
    alto = std::max(alto, DocumentArchive::numeroMasAlto(*serie));
    const std::optional<int64_t> registrado = IssuedNumberRecord::highest(*serie);
    if (alto <= 0 || (registrado && *registrado >= alto)) return std::nullopt;
    Secuencial usado = *serie;
    usado.numero = alto;
    IssuedNumberRecord::note(usado);
    const QString linea =
        (registrado ? QStringLiteral("El registro de números emitidos estaba atrasado (%1)").arg(*registrado)
                    : QStringLiteral("Faltaba el registro de números emitidos")) +
        QStringLiteral(
            " para la tienda %1, punto %2: se puso al día con el número %3, el más alto que "
            "guardan la base de datos, el diario de envíos y el archivo de documentos.")
            .arg(serie->sucursal.trimmed(), serie->punto.trimmed())
            .arg(alto);
    appLog().warning(QStringLiteral("Registro de números emitidos"), linea);
    return linea;
}
