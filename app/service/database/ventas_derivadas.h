#pragma once

// What the sales' derived tables (the figures and the lines) share: the figures' table, which the best
// sellers read for the window's credit notes, and what their opening steps ask of the file before
// they build: whether a table is there, and how many sales they will read.

#include <sqlite3.h>

#include "model/venta_model.h"
#include "service/storage/db_handle.h"

// The figures' table (one row per document counted in the figures, database_sales_figures.cpp) and
// the bit of its "aparte" column that marks a credit note; its partial index holds only such rows.
inline const QString& tablaDeCifras() {
    static const QString tabla = QStringLiteral("\"_ventaCifras2\"");
    return tabla;
}
constexpr int kCifraEsNota = 1;

inline bool hayTablaGuardada(DbHandle& h, const QString& nombre) {
    bool found = false;
    h.forEachRow(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                 {stored::textValue(nombre)}, [&](sqlite3_stmt*) { found = true; });
    return found;
}

// 0 while the sales' table is not made (a new database, asked before its collections' tables are).
inline int64_t ventasGuardadas(DbHandle& h) {
    if (!hayTablaGuardada(h, VentaModel::schema().name())) return 0;
    int64_t ventas = 0;
    h.forEachRow("SELECT count(*) FROM " + DbHandle::quoted(VentaModel::schema().name()), {},
                 [&](sqlite3_stmt* row) { ventas = sqlite3_column_int64(row, 0); });
    return ventas;
}
