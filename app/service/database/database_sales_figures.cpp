// The record first: its JSON conversions must come before the schema mechanism.
#include "model/venta_model.h"

#include <qcoro/qcorofuture.h>
#include <sqlite3.h>
#include <algorithm>

#include "service/database/database_sales.h"
#include "service/database/ventas_derivadas.h"
#include "service/fiscal/estado_documento.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/date_window.h"
#include "utils/decimal_format.h"

// Beside the sales the database keeps one row per document that counts in the report's figures (the
// ledger's cuentaComoIngreso, with a date): its id, date and total in whole cents, as it is written on
// the document (kv_centavos, the fixed-decimal rounding, taken once when the document is written), and
// whether it is a credit note or is not yet settled with the service (porAsentar: "por verificar", or
// awaiting its cancellation's confirmation). A window's figures are then summed by SQLite from one
// index, with no rounding per row at read time. Like the per-line table, every write of a sale
// rewrites its row in its own transaction, and a database without the table (older, or restored)
// gets it filled from its sales when it opens.

namespace {

const QString kCifras = tablaDeCifras();
// The table of an earlier version, whose rows did not mark "por verificar" documents.
const QString kCifrasAnteriores = QStringLiteral("_ventaCifras1");

// Bits of the table's "aparte" column: the documents the figures count apart.
constexpr int kEsNota = kCifraEsNota;
constexpr int kPorAsentar = 2;
constexpr int kPorConfirmar = 4;  // among those, a cancellation awaiting its confirmation

// The stored integers of the states `incluido` takes, as an SQL list: "(2, 12)".
QString estadosDonde(bool (*incluido)(EstadoDocumento)) {
    QStringList valores;
    for (const EstadoDocumento e : estadosDocumento())
        if (incluido(e)) valores << QString::number(almacenado(e));
    return u'(' + valores.join(QStringLiteral(", ")) + u')';
}

bool noCuenta(EstadoDocumento e) {
    return !cuentaComoIngreso(e);
}

bool esperaAnulacion(EstadoDocumento e) {
    return e == EstadoDocumento::anulacionPorConfirmar;
}

// The counted documents of the sales table's rows that `donde` selects (alias v), as rows of the table.
// A row with no state, or one this version does not know, counts as it always did.
QString cifrasQueCuentan(const QString& donde) {
    return QStringLiteral(
               "SELECT v.id, v.\"fechaCreacion\", coalesce(kv_centavos(v.\"precioTotal\"), 0), "
               "(v.\"tipoDocumento\" IS '%2') * %3 + (coalesce(v.\"estado\" IN %4, 0)) * %5 + "
               "(coalesce(v.\"estado\" IN %6, 0)) * %7 FROM %1 AS v "
               "WHERE (%8) AND v.\"fechaCreacion\" IS NOT NULL AND "
               "(v.\"estado\" IS NULL OR v.\"estado\" NOT IN %9)")
        .arg(DbHandle::quoted(VentaModel::schema().name()), VentaModel::kTipoNotaCredito)
        .arg(kEsNota)
        .arg(estadosDonde(porAsentar))
        .arg(kPorAsentar)
        .arg(estadosDonde(esperaAnulacion))
        .arg(kPorConfirmar)
        .arg(donde)
        .arg(estadosDonde(noCuenta));
}

bool porPreparar(DbHandle& h) {
    return h.schemaNamed(VentaModel::schema().name()) &&
           !hayTablaGuardada(h, QStringLiteral("_ventaCifras2"));
}

// The work of prepararCifras: one unit per stored sale.
int64_t cifrasPendientes(DbHandle& h) {
    return porPreparar(h) ? ventasGuardadas(h) : 0;
}

// Builds the rows of every stored sale, all or nothing, a slice of sales at a time.
void prepararCifras(DbHandle& h, const DbHandle::Advance& advance) {
    if (!porPreparar(h)) return;
    h.writeTxnSync([&] {
        h.execInWriteTxn("DROP TABLE IF EXISTS " + DbHandle::quoted(kCifrasAnteriores));
        h.execInWriteTxn("CREATE TABLE " + kCifras +
                         " (venta INTEGER PRIMARY KEY, \"fechaCreacion\" INTEGER NOT NULL, "
                         "centavos INTEGER NOT NULL, aparte INTEGER NOT NULL)");
        // A day's count, cents and first id come from this index alone; the few documents counted
        // apart from the second.
        h.execInWriteTxn("CREATE INDEX \"_ventaCifras2_fecha\" ON " + kCifras +
                         " (\"fechaCreacion\", centavos)");
        h.execInWriteTxn("CREATE INDEX \"_ventaCifras2_aparte\" ON " + kCifras +
                         " (\"fechaCreacion\") WHERE aparte <> 0");
        OpeningSteps::fillByIdRange(
            h, VentaModel::schema().name(),
            "INSERT INTO " + kCifras + " " + cifrasQueCuentan(QStringLiteral("v.id >= ?1 AND v.id < ?2")),
            advance);
    });
}

void seguirEscritura(DbHandle& h, const SchemaInfo& schema, std::optional<int64_t> id, bool nuevo) {
    if (&schema != &VentaModel::schema()) return;
    if (id) {
        // Made once: this runs on every write of a sale, and the text is its statement's key.
        static const QString borrar = "DELETE FROM " + kCifras + " WHERE venta = ?";
        static const QString poner =
            "INSERT INTO " + kCifras + " " + cifrasQueCuentan(QStringLiteral("v.id = ?1"));
        if (!nuevo) h.execInWriteTxn(borrar, {*id});
        h.execInWriteTxn(poner, {*id});
        return;
    }
    h.execInWriteTxn("DELETE FROM " + kCifras + " WHERE venta NOT IN (SELECT id FROM " +
                     DbHandle::quoted(VentaModel::schema().name()) + ")");
}

const bool kEscriturasSeguidas = (WriteObservers::add(seguirEscritura), true);
const bool kCifrasAlAbrir = (OpeningSteps::add({cifrasPendientes, prepararCifras}), true);

// The count, cents and lowest id of the documents dated in [desde, hasta), all taken as invoices.
struct Tramo {
    ResumenVentas resumen;
    std::optional<int64_t> primera;  // none: no document
};

Tramo sumarTramo(DbHandle& h, int64_t desde, int64_t hasta) {
    Tramo t;
    h.forEachRow("SELECT count(*), coalesce(sum(centavos), 0), min(venta) FROM " + kCifras +
                     " WHERE \"fechaCreacion\" >= ? AND \"fechaCreacion\" < ?",
                 {desde, hasta}, [&](sqlite3_stmt* s) {
                     t.resumen.ventas = sqlite3_column_int64(s, 0);
                     t.resumen.ingresosCentavos = sqlite3_column_int64(s, 1);
                     if (sqlite3_column_type(s, 2) != SQLITE_NULL) t.primera = sqlite3_column_int64(s, 2);
                 });
    return t;
}

// The documents dated in [desde, hasta) that are counted apart (few: the partial index holds only
// them), each handed to `apartar` with its date, cents and bits.
template <typename Apartar>
void cadaDocumentoAparte(DbHandle& h, int64_t desde, int64_t hasta, Apartar&& apartar) {
    h.forEachRow("SELECT \"fechaCreacion\", centavos, aparte FROM " + kCifras +
                     " WHERE aparte <> 0 AND \"fechaCreacion\" >= ? AND \"fechaCreacion\" < ?",
                 {desde, hasta}, [&](sqlite3_stmt* s) {
                     apartar(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                             sqlite3_column_int(s, 2));
                 });
}

// Moves a document counted as an invoice by sumarTramo to where it belongs.
void apartar(ResumenVentas& r, int64_t cents, int aparte) {
    if (aparte & kPorAsentar) {
        if (aparte & kPorConfirmar)
            ++r.porConfirmar;
        else
            ++r.porVerificar;
        r.porAsentarCentavos += (aparte & kEsNota) ? -cents : cents;
    }
    if (aparte & kEsNota) {
        --r.ventas;
        r.ingresosCentavos -= cents;
        ++r.notasCredito;
        r.notasCreditoCentavos += cents;
    }
}

// The uncertain invoices and credit notes of the journal opened in [desde, hasta), by their totals
// as written on them. The journal holds few such entries, read through its state index.
void sumarInciertos(DbHandle& h, int64_t desde, int64_t hasta, ResumenVentas& r) {
    if (!h.schemaNamed(IntentoModel::schema().name())) return;
    for (const IntentoModel& i :
         intentoModels(h).where(Filter::equalTo("estado", IntentoModel::kIncierto)).findAll()) {
        const bool nota = i.esNota();
        if (!(nota || i.tipo == IntentoModel::kFactura) || !i.abiertoEn.isValid()) continue;
        const int64_t micros = stored::toMicros(i.abiertoEn);
        if (micros < desde || micros >= hasta) continue;
        const int64_t cents = centavos(i.total);
        if (nota) {
            ++r.notasInciertas;
            r.notasInciertasCentavos += cents;
        } else {
            ++r.facturasInciertas;
            r.facturasInciertasCentavos += cents;
        }
    }
}

// The window's bounds in stored microseconds: the first instant of start's day, and the instant after
// the last millisecond of end's day, left out, so a time kept with microseconds in the last second
// still counts for its day.
std::pair<int64_t, int64_t> limites(const QDateTime& end, const QDateTime& start) {
    const auto [lower, upper] = dayWindow(end, start);
    return {stored::toMicros(lower), stored::toMicros(upper.addMSecs(1))};
}

}  // namespace

QCoro::Task<ResumenVentas> DatabaseSales::resumenVentas(QDateTime end, QDateTime start) {
    (void)kEscriturasSeguidas;
    (void)kCifrasAlAbrir;
    const auto [desde, hasta] = limites(end, start);
    QCoro::Task<ResumenVentas> read = onStorage([desde, hasta](DbHandle& h) {
        ResumenVentas r = sumarTramo(h, desde, hasta).resumen;
        if (r.ventas > 0)
            cadaDocumentoAparte(h, desde, hasta,
                                [&](int64_t, int64_t cents, int aparte) { apartar(r, cents, aparte); });
        sumarInciertos(h, desde, hasta, r);
        return r;
    });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<ResumenDelDia>> DatabaseSales::resumenPorDia(QDateTime end, QDateTime start) {
    const auto [lower, upper] = dayWindow(end, start);
    const auto [desde, hasta] = limites(end, start);
    // The window's local midnights: each day is one range of the date index.
    std::vector<QDate> fechas;
    std::vector<int64_t> inicios;
    for (QDate d = lower.date(); d <= upper.date(); d = d.addDays(1)) {
        fechas.push_back(d);
        inicios.push_back(stored::toMicros(QDateTime(d, QTime(0, 0), Qt::LocalTime)));
    }
    QCoro::Task<std::vector<ResumenDelDia>> read = onStorage([fechas, inicios, desde, hasta](DbHandle& h) {
        if (fechas.empty()) return std::vector<ResumenDelDia>{};
        // Each day is one range of the date index; the documents counted apart are read once for
        // the window and taken out of their day.
        std::vector<std::optional<int64_t>> primeras(fechas.size());
        std::vector<ResumenVentas> figuras(fechas.size());
        for (size_t i = 0; i < fechas.size(); ++i) {
            const int64_t inicio = i == 0 ? desde : std::max(desde, inicios[i]);
            const int64_t fin = i + 1 < inicios.size() ? std::min(hasta, inicios[i + 1]) : hasta;
            if (fin <= inicio) continue;
            Tramo t = sumarTramo(h, inicio, fin);
            primeras[i] = t.primera;
            figuras[i] = t.resumen;
        }
        cadaDocumentoAparte(h, desde, hasta, [&](int64_t micros, int64_t cents, int aparte) {
            const auto it = std::upper_bound(inicios.begin() + 1, inicios.end(), micros);
            apartar(figuras[size_t(it - inicios.begin()) - 1], cents, aparte);
        });
        std::vector<std::pair<int64_t, ResumenDelDia>> dias;
        for (size_t i = 0; i < fechas.size(); ++i)
            if (primeras[i]) dias.emplace_back(*primeras[i], ResumenDelDia{fechas[i], figuras[i]});
        std::sort(dias.begin(), dias.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<ResumenDelDia> resultado;
        resultado.reserve(dias.size());
        for (auto& [primera, dia] : dias) resultado.push_back(std::move(dia));
        return resultado;
    });
    co_return co_await std::move(read);
}

QCoro::Task<ResumenVentas> DatabaseSales::resumenInciertos(QDateTime end, QDateTime start) {
    const auto [desde, hasta] = limites(end, start);
    QCoro::Task<ResumenVentas> read = onStorage([desde, hasta](DbHandle& h) {
        ResumenVentas r;
        sumarInciertos(h, desde, hasta, r);
        return r;
    });
    co_return co_await std::move(read);
}
