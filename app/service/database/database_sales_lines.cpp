// The record first: its JSON conversions must come before the schema mechanism.
#include "model/venta_model.h"

#include <qcoro/qcorofuture.h>
#include <sqlite3.h>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "service/database/database_sales.h"
#include "service/database/ventas_derivadas.h"
#include "service/fiscal/estado_documento.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/date_window.h"

// Beside the sales the database keeps one row per line of every sale that counts as sold (not
// refused, not cancelled, not a credit note) with a product id: the sale's date, its id, the line's
// place, the product and the quantity, so the best sellers of a date window are read by one range
// scan instead of decoding the lines of every sale. Every write of a sale rewrites that sale's lines
// inside its own transaction (the database holds no triggers: a restored file may carry none), so no
// read ever has a backlog to rebuild, however many sales were written before it. A database without
// these tables (written before they existed, or restored from such a file) gets them filled from its
// sales when it opens, as does one whose sales an earlier version noted as changed and left so.

namespace {

const QString kLineas = QStringLiteral("\"_ventaLineas1\"");
const QString kCambiadas = QStringLiteral("\"_ventaLineas1_cambiadas\"");

// The states whose lines are no sale, as the ledger says (the constant integers of its states).
QString estadosQueNoCuentan() {
    QStringList estados;
    for (const EstadoDocumento estado : estadosDocumento())
        if (!cuentaComoIngreso(estado)) estados << QString::number(almacenado(estado));
    return estados.join(QStringLiteral(", "));
}

// Where the lines of a sale are read: a file's sales may hold anything (a sale whose lines are not
// readable JSON adds none rather than failing), while a sale just written holds the lines as its
// schema writes them, read once without being checked first.
enum class Lineas { deUnArchivo, recienEscritas };

// The lines that count of the sales table's rows that `donde` selects (alias v).
QString lineasQueCuentan(const QString& donde, Lineas lineas = Lineas::deUnArchivo) {
    const QString items =
        lineas == Lineas::recienEscritas
            ? QStringLiteral("v.\"items\"")
            : QStringLiteral("CASE WHEN json_valid(v.\"items\") THEN v.\"items\" ELSE '[]' END");
    return QStringLiteral(
               "SELECT coalesce(v.\"fechaCreacion\", 0), v.id, l.key, json_extract(l.value, '$.id'), "
               "CAST(coalesce(json_extract(l.value, '$.cantidad'), 0) AS INTEGER) "
               "FROM %1 AS v, json_each(%5) AS l "
               "WHERE (%2) AND l.type = 'object' AND json_type(l.value, '$.id') = 'integer' "
               "AND (v.\"estado\" IS NULL OR v.\"estado\" NOT IN (%3)) AND v.\"tipoDocumento\" IS NOT '%4'")
        .arg(DbHandle::quoted(VentaModel::schema().name()), donde, estadosQueNoCuentan(),
             VentaModel::kTipoNotaCredito, items);
}

bool completa(DbHandle& h) {
    int presentes = 0;
    h.forEachRow(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN (?, ?)"),
                 {stored::textValue(QStringLiteral("_ventaLineas1")),
                  stored::textValue(QStringLiteral("_ventaLineas1_cambiadas"))},
                 [&](sqlite3_stmt*) { ++presentes; });
    return presentes == 2;
}

bool porPreparar(DbHandle& h) {
    return h.schemaNamed(VentaModel::schema().name()) && !completa(h);
}

// The work of prepararLineas: one unit per stored sale.
int64_t lineasPendientes(DbHandle& h) {
    return porPreparar(h) ? ventasGuardadas(h) : 0;
}

// Builds the lines of every stored sale, all or nothing, a slice of sales at a time.
void prepararLineas(DbHandle& h, const DbHandle::Advance& advance) {
    if (!porPreparar(h)) return;
    h.writeTxnSync([&] {
        h.execInWriteTxn("DROP TABLE IF EXISTS " + kLineas);
        h.execInWriteTxn("DROP TABLE IF EXISTS " + kCambiadas);
        h.execInWriteTxn(
            "CREATE TABLE " + kLineas +
            " (\"fechaCreacion\" INTEGER NOT NULL, venta INTEGER NOT NULL, orden INTEGER NOT NULL, "
            "producto INTEGER NOT NULL, cantidad INTEGER NOT NULL, PRIMARY KEY (venta, orden)) "
            "WITHOUT ROWID");
        // The window's scan reads this index alone (it carries venta and orden as the key).
        h.execInWriteTxn("CREATE INDEX \"_ventaLineas1_fecha\" ON " + kLineas +
                         " (\"fechaCreacion\", producto, cantidad)");
        // Kept for the files' sake: earlier versions noted here the sales whose lines a later read was to
        // rebuild (0 for removals of unknown ids); nothing is noted any more.
        h.execInWriteTxn("CREATE TABLE " + kCambiadas + " (venta INTEGER PRIMARY KEY)");
        OpeningSteps::fillByIdRange(
            h, VentaModel::schema().name(),
            "INSERT INTO " + kLineas + " " + lineasQueCuentan(QStringLiteral("v.id >= ?1 AND v.id < ?2")),
            advance);
    });
}

const QString& tablaDeVentas() {
    static const QString tabla = DbHandle::quoted(VentaModel::schema().name());
    return tabla;
}

void seguirEscritura(DbHandle& h, const SchemaInfo& schema, std::optional<int64_t> id, bool nuevo) {
    // The tables are in place from the opening on (prepararLineas), so nothing is looked up here:
    // this runs on every write of a sale. Each statement is prepared once and kept.
    if (&schema != &VentaModel::schema()) return;
    if (id) {
        // Their text too is made once: it is the key of the prepared statement.
        static const QString borrar = "DELETE FROM " + kLineas + " WHERE venta = ?";
        static const QString poner = "INSERT INTO " + kLineas + " " +
                                     lineasQueCuentan(QStringLiteral("v.id = ?1"), Lineas::recienEscritas);
        if (!nuevo) h.execInWriteTxn(borrar, {*id});
        h.execInWriteTxn(poner, {*id});
        return;
    }
    // A removal of a whole filtered set: the lines of the sales no longer stored go.
    h.execInWriteTxn("DELETE FROM " + kLineas + " WHERE venta NOT IN (SELECT id FROM " + tablaDeVentas() +
                     ")");
}

// The sales an earlier version noted as changed and whose lines it left for a later read.
int64_t cambiosPendientes(DbHandle& h) {
    if (!h.schemaNamed(VentaModel::schema().name()) || !completa(h)) return 0;
    int64_t n = 0;
    h.forEachRow("SELECT count(*) FROM " + kCambiadas, {},
                 [&](sqlite3_stmt* s) { n = sqlite3_column_int64(s, 0); });
    return n;
}

// Rebuilds the lines of those sales, in one transaction, at opening.
void ponerAlDia(DbHandle& h, const DbHandle::Advance& advance) {
    const int64_t pendientes = cambiosPendientes(h);
    if (pendientes == 0) return;
    h.writeTxnSync([&] {
        h.execInWriteTxn("DELETE FROM " + kLineas + " WHERE venta IN (SELECT venta FROM " + kCambiadas + ")");
        h.execInWriteTxn("DELETE FROM " + kLineas + " WHERE EXISTS (SELECT 1 FROM " + kCambiadas +
                         " WHERE venta = 0) AND venta NOT IN (SELECT id FROM " + tablaDeVentas() + ")");
        h.execInWriteTxn("INSERT INTO " + kLineas + " " +
                         lineasQueCuentan("v.id IN (SELECT venta FROM " + kCambiadas + ")"));
        h.execInWriteTxn("DELETE FROM " + kCambiadas);
    });
    advance(pendientes);
}

const bool kEscriturasSeguidas = (WriteObservers::add(seguirEscritura), true);
const bool kLineasAlAbrir = (OpeningSteps::add({lineasPendientes, prepararLineas}), true);
const bool kCambiosAlAbrir = (OpeningSteps::add({cambiosPendientes, ponerAlDia}), true);

struct Vendido {
    int64_t cantidad = 0;
    int64_t venta = 0;  // where the product first occurs: the sale, then the line's place
    int64_t orden = 0;
    bool antes(const Vendido& o) const { return venta != o.venta ? venta < o.venta : orden < o.orden; }
};

// Takes from each product what the window's credit notes gave back, and drops a product with
// nothing left sold: a coffee credited back was not sold. The notes that count (not refused, not
// cancelled) are the figures' rows marked as notes, found through its partial index of the few
// documents counted apart rather than through every sale of the window; only their own lines are read.
void descontarAcreditados(DbHandle& h, int64_t desde, int64_t hasta,
                          std::unordered_map<int64_t, Vendido>& porProducto) {
    h.forEachRow(
        QStringLiteral(
            "SELECT json_extract(l.value, '$.id'), "
            "CAST(coalesce(json_extract(l.value, '$.cantidad'), 0) AS INTEGER) "
            "FROM %1 AS c JOIN %2 AS v ON v.id = c.venta, "
            "json_each(CASE WHEN json_valid(v.\"items\") THEN v.\"items\" ELSE '[]' END) AS l "
            "WHERE c.aparte <> 0 AND (c.aparte & %3) <> 0 AND c.\"fechaCreacion\" >= ? "
            "AND c.\"fechaCreacion\" < ? AND l.type = 'object' AND json_type(l.value, '$.id') = 'integer'")
            .arg(tablaDeCifras(), DbHandle::quoted(VentaModel::schema().name()))
            .arg(kCifraEsNota),
        {desde, hasta}, [&](sqlite3_stmt* s) {
            const auto it = porProducto.find(sqlite3_column_int64(s, 0));
            const int64_t devueltas = sqlite3_column_int64(s, 1);
            if (it == porProducto.end() || devueltas <= 0) return;
            it->second.cantidad -= devueltas;
            // A line sold without a quantity stays listed; one whose every unit came back goes.
            if (it->second.cantidad <= 0) porProducto.erase(it);
        });
}

}  // namespace

QCoro::Task<std::vector<ProductItemModel>> DatabaseSales::productosVendidos(QDateTime end, QDateTime start,
                                                                            std::optional<int> masVendidos) {
    (void)kLineasAlAbrir;
    (void)kCambiosAlAbrir;
    (void)kEscriturasSeguidas;
    const auto [lower, upper] = dayWindow(end, start);
    const int64_t desde = stored::toMicros(lower), hasta = stored::toMicros(upper.addMSecs(1));
    QCoro::Task<std::vector<ProductItemModel>> read = onStorage([desde, hasta, masVendidos](DbHandle& h) {
        // Summed here rather than by GROUP BY: a hash over the window's lines costs a fraction of the
        // sort SQLite would do.
        std::unordered_map<int64_t, Vendido> porProducto;
        h.forEachRow("SELECT venta, orden, producto, cantidad FROM " + kLineas +
                         " WHERE \"fechaCreacion\" >= ? AND \"fechaCreacion\" < ?",
                     {desde, hasta}, [&](sqlite3_stmt* s) {
                         const int64_t venta = sqlite3_column_int64(s, 0), orden = sqlite3_column_int64(s, 1);
                         auto [it, nuevo] = porProducto.try_emplace(sqlite3_column_int64(s, 2));
                         Vendido& v = it->second;
                         if (nuevo || Vendido{0, venta, orden}.antes(v)) {
                             v.venta = venta;
                             v.orden = orden;
                         }
                         v.cantidad += sqlite3_column_int64(s, 3);
                     });
        descontarAcreditados(h, desde, hasta, porProducto);
        std::vector<std::pair<int64_t, Vendido>> orden(porProducto.begin(), porProducto.end());
        std::sort(orden.begin(), orden.end(),
                  [](const auto& a, const auto& b) { return a.second.antes(b.second); });
        if (masVendidos) {
            std::stable_sort(orden.begin(), orden.end(), [](const auto& a, const auto& b) {
                return a.second.cantidad > b.second.cantidad;
            });
            orden.resize(std::min(orden.size(), size_t(std::max(0, *masVendidos))));
        }
        // Each product's first line, read from its sale.
        const QString linea = "SELECT json_extract(\"items\", '$[' || ? || ']') FROM " +
                              DbHandle::quoted(VentaModel::schema().name()) + " WHERE id = ?";
        std::vector<ProductItemModel> productos;
        productos.reserve(orden.size());
        for (const auto& [producto, v] : orden) {
            ProductItemModel p;
            bool leida = false;
            h.forEachRow(linea, {v.orden, v.venta}, [&](sqlite3_stmt* s) {
                if (sqlite3_column_type(s, 0) != SQLITE_TEXT) return;
                const auto* texto = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                const ordered_json j = ordered_json::parse(texto, texto + sqlite3_column_bytes(s, 0), nullptr,
                                                           /*allow_exceptions*/ false);
                if (!j.is_object()) return;
                p = ProductItemModel::schema().fromStored(j);
                leida = true;
            });
            if (!leida)
                throw DatabaseError(
                    QStringLiteral("La línea vendida del producto %1 no se pudo leer").arg(producto));
            p.id = producto;
            p.cantidad = v.cantidad;
            productos.push_back(std::move(p));
        }
        return productos;
    });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<VentaModel>> DatabaseSales::ultimasVentas(QDateTime end, QDateTime start,
                                                                  int cuantas) {
    const auto [lower, upper] = dayWindow(end, start);
    const Filter ventana = Filter::between("fechaCreacion", lower, upper.addMSecs(1), /*includeLower*/ true,
                                           /*includeUpper*/ false);
    QCoro::Task<std::vector<VentaModel>> read = onStorage([ventana, cuantas](DbHandle& h) {
        // The ids come from the date index alone, the highest kept as they pass (cheaper than having
        // SQLite sort the whole window); only the sales shown are read whole.
        std::vector<SqlValue> binds;
        const QString donde = ventana.toSql(VentaModel::schema(), h, binds);
        const size_t n = size_t(std::max(0, cuantas));
        std::vector<int64_t> ids;  // a min-heap of the highest ids seen
        h.forEachRow("SELECT id FROM " + DbHandle::quoted(VentaModel::schema().name()) + " WHERE " + donde,
                     binds, [&](sqlite3_stmt* s) {
                         const int64_t id = sqlite3_column_int64(s, 0);
                         if (ids.size() < n) {
                             ids.push_back(id);
                             std::push_heap(ids.begin(), ids.end(), std::greater<>());
                         } else if (n > 0 && id > ids.front()) {
                             std::pop_heap(ids.begin(), ids.end(), std::greater<>());
                             ids.back() = id;
                             std::push_heap(ids.begin(), ids.end(), std::greater<>());
                         }
                     });
        std::sort(ids.begin(), ids.end(), std::greater<>());
        std::vector<VentaModel> ventas;
        auto coleccion = ventaModels(h);
        for (int64_t id : ids)
            if (auto v = coleccion.get(id)) ventas.push_back(std::move(*v));
        return ventas;
    });
    co_return co_await std::move(read);
}
