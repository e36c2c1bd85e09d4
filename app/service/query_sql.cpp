#include "service/db_handle.h"

#include "service/query_filter.h"

// The SQL of the collections' queries: the FROM (the collection, or its trigram index joined with
// it), the filter's condition and the order and window of the rows.

QString DbHandle::fromClause(const SchemaInfo& schema, const Filter& filter) const {
    filter.prepareTextSearch(schema, *this);
    if (!filter.usesTextIndex()) return quoted(schema.name());
    const QString index = textIndexTable(schema);
    return index + " JOIN " + quoted(schema.name()) + " ON " + quoted(schema.name()) + ".id = " + index +
           ".rowid";
}

QString DbHandle::idsWhere(const SchemaInfo& schema, const Filter& filter,
                           std::vector<SqlValue>& binds) const {
    // The FROM first: it decides how the filter's short texts are answered.
    const QString from = fromClause(schema, filter);
    return "(SELECT " + quoted(schema.name()) + ".id FROM " + from + " WHERE " +
           filter.toSql(schema, *this, binds) + ")";
}

QString DbHandle::whereClause(const SchemaInfo& schema, const Filter& filter,
                              std::vector<SqlValue>& binds) const {
    filter.prepareTextSearch(schema, *this);
    if (!filter.usesTextIndex()) return filter.toSql(schema, *this, binds);
    return "id IN " + idsWhere(schema, filter, binds);
}

QString DbHandle::selectSql(const SchemaInfo& schema, const QString& columns, const QuerySpec& spec,
                            std::vector<SqlValue>& binds) const {
    const QString from = fromClause(schema, spec.filter);  // before the filter's SQL: see idsWhere
    QString sql = "SELECT " + columns + " FROM " + from + " WHERE " + spec.filter.toSql(schema, *this, binds);
    if (spec.sortProperty)
        sql += " ORDER BY " + quoted(schema.requireProperty(*spec.sortProperty).name) +
               (spec.descending ? " DESC" : " ASC") + ", id ASC";
    else if (spec.filter.usesTextIndex())
        // The index gives its rows in id order: a window of them is read without sorting every match.
        sql += " ORDER BY " + textIndexTable(schema) + ".rowid ASC";
    else
        sql += " ORDER BY id ASC";
    if (spec.limit || spec.offset) {
        sql += " LIMIT ? OFFSET ?";
        binds.push_back(spec.limit.value_or(-1));
        binds.push_back(spec.offset);
    }
    return sql;
}
