#pragma once

// The conditions, order and window of a query on the local database, written as SQL whose names
// come only from the schema.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "model/stored_types.h"

class DbHandle;
class SchemaInfo;

// A query condition on one collection, built from property names and values; the SQL text comes
// only from the schema's names, and every value is bound.
class Filter {
  public:
    static Filter all();
    static Filter equalTo(const QString& property, DbValue value);
    static Filter notEqualTo(const QString& property, DbValue value);
    // Ignores letter case (Unicode) and takes the text literally (% and _ are ordinary characters).
    // A search text of none matches every record.
    static Filter contains(const QString& property, const std::optional<QString>& text);
    // textSearch() looking in one of the searched properties only (e.g. a scanned code in the main
    // code), with the same semantics as contains() on it.
    static Filter textSearchIn(const QString& property, const std::optional<QString>& text);
    // Records whose searched text (the collection's searchedText properties) contains `text` as
    // contains() does for each of them, answered by the collection's trigram index (a text of one or
    // two characters through the index's trigrams beginning with it). Only as a whole filter or a term
    // of an AND, never under OR or NOT (a short text there is compared row by row). A text of none, or
    // empty, matches every record.
    static Filter textSearch(const std::optional<QString>& text);
    static Filter between(const QString& property, DbValue lower, DbValue upper, bool includeLower = true,
                          bool includeUpper = true);
    static Filter lessThan(const QString& property, DbValue value, bool include = false);
    static Filter greaterThan(const QString& property, DbValue value, bool include = false);
    static Filter isNull(const QString& property);
    static Filter isNotNull(const QString& property);
    static Filter idEqualTo(int64_t id);
    // Records whose single link leads to a record of the target collection matching `onTarget`.
    static Filter link(const QString& linkName, Filter onTarget);
    static Filter linkTo(const QString& linkName, int64_t targetId);

    Filter operator&&(const Filter& other) const;
    Filter operator||(const Filter& other) const;
    Filter operator!() const;

    // SQL for a query whose FROM holds the collection (and its trigram index, joined on the id, when
    // usesTextIndex()). The handle is read from, so not const: a text search asks its index which
    // trigrams the records hold, a link makes the query of its target collection.
    QString toSql(const SchemaInfo& schema, DbHandle& handle, std::vector<SqlValue>& binds) const;
    // True when the filter needs the collection's trigram index in its query: it follows from the
    // filter alone, whatever the data.
    bool usesTextIndex() const;
    // True when the filter's condition is on the trigram index only (text searches joined by AND),
    // so that its matches are counted on the index without reading the records.
    bool onlyTextSearch() const;
    bool matchesAll() const;

    struct Node;

  private:
    // Writes the SQL of a condition and of its terms, one function for each kind of condition.
    class SqlWriter;
    explicit Filter(std::shared_ptr<const Node> node) : _node(std::move(node)) {}
    bool usesTextIndex(bool indexable) const;
    std::shared_ptr<const Node> _node;
};

struct QuerySpec {
    Filter filter = Filter::all();
    std::optional<QString> sortProperty;
    bool descending = false;
    std::optional<int64_t> limit;
    int64_t offset = 0;
};
