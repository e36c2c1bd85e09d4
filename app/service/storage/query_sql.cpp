#include "service/storage/db_handle.h"

#include "service/storage/query_filter.h"

// The SQL of the collections' queries: the FROM (the collection, its trigram index joined with it,
// or the index alone), the filter's condition and the order and window of the rows.

DbHandle::QueryParts DbHandle::queryParts(const SchemaInfo& schema, const Filter& filter, bool indexAlone) {
    QueryParts q;
    q.where = filter.toSql(schema, *this, q.binds);
    q.textIndexed = filter.usesTextIndex();
    const QString index = TextIndex::table(schema);
    if (!q.textIndexed)
        q.from = quoted(schema.name());
    else if (indexAlone && filter.onlyTextSearch())
        // Its condition reads the index's own columns: the records themselves are not visited.
        q.from = index;
    else
        q.from = index + " JOIN " + quoted(schema.name()) + " ON " + quoted(schema.name()) +
                 ".id = " + index + ".rowid";
    return q;
}

QString DbHandle::idsWhere(const SchemaInfo& schema, const Filter& filter, std::vector<SqlValue>& binds) {
    QueryParts q = queryParts(schema, filter);
    for (SqlValue& v : q.binds) binds.push_back(std::move(v));
    return "(SELECT " + quoted(schema.name()) + ".id FROM " + q.from + " WHERE " + q.where + ")";
}

QString DbHandle::whereClause(const SchemaInfo& schema, const Filter& filter, std::vector<SqlValue>& binds) {
    if (!filter.usesTextIndex()) return filter.toSql(schema, *this, binds);
    return "id IN " + idsWhere(schema, filter, binds);
}

QString DbHandle::selectSql(const SchemaInfo& schema, const QString& columns, const QuerySpec& spec,
                            std::vector<SqlValue>& binds) {
    QueryParts q = queryParts(schema, spec.filter);
    binds = std::move(q.binds);
    QString sql = "SELECT " + columns + " FROM " + q.from + " WHERE " + q.where;
    if (spec.sortProperty)
        sql += " ORDER BY " + quoted(schema.requireProperty(*spec.sortProperty).name) +
               (spec.descending ? " DESC" : " ASC") + ", id ASC";
    else if (q.textIndexed)
        // The index gives its rows in id order: a window of them is read without sorting every match.
        sql += " ORDER BY " + TextIndex::table(schema) + ".rowid ASC";
    else
        sql += " ORDER BY id ASC";
    if (spec.limit || spec.offset) {
        sql += " LIMIT ? OFFSET ?";
        binds.push_back(spec.limit.value_or(-1));
        binds.push_back(spec.offset);
    }
    return sql;
}
