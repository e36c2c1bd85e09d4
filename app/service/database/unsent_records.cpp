#include "service/database/unsent_records.h"

#include <sqlite3.h>

#include <algorithm>

#include "service/storage/query_filter.h"
#include "service/storage/storage_run.h"

namespace unsent_records {

namespace {

// The page's ids come from the esSincronizado index (the sales') or the table's own order, from where
// the last page ended, so that no page reads more than its own rows; then each record is read whole.
template <typename T>
std::vector<T> page(DbHandle& h, int64_t after, int count) {
    const CollectionSchema<T>& schema = T::schema();
    std::vector<SqlValue> binds;
    const QString unsent = Filter::equalTo("esSincronizado", false).toSql(schema, h, binds);
    binds.push_back(after);
    binds.push_back(int64_t(std::max(count, 1)));
    std::vector<int64_t> ids;
    h.forEachRow("SELECT id FROM " + DbHandle::quoted(schema.name()) + " WHERE " + unsent +
                     " AND id > ? ORDER BY id LIMIT ?",
                 binds, [&](sqlite3_stmt* row) { ids.push_back(sqlite3_column_int64(row, 0)); });
    Collection<T> records = h.collection<T>();
    std::vector<T> out;
    out.reserve(ids.size());
    for (const int64_t id : ids)
        if (std::optional<T> record = records.get(id)) out.push_back(std::move(*record));
    return out;
}

template <typename T>
QCoro::Task<std::vector<T>> read(int64_t after, int count) {
    QCoro::Task<std::vector<T>> reading =
        onStorage([after, count](DbHandle& h) { return page<T>(h, after, count); });
    co_return co_await std::move(reading);
}

}  // namespace

QCoro::Task<std::vector<VentaModel>> ventas(int64_t despuesDe, int cuantos) {
    return read<VentaModel>(despuesDe, cuantos);
}

QCoro::Task<std::vector<ClienteModel>> clientes(int64_t despuesDe, int cuantos) {
    return read<ClienteModel>(despuesDe, cuantos);
}

QCoro::Task<std::vector<ProductoModel>> productos(int64_t despuesDe, int cuantos) {
    return read<ProductoModel>(despuesDe, cuantos);
}

}  // namespace unsent_records
