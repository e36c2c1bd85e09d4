#include "service/db_handle.h"

#include <sqlite3.h>

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>

#include "service/statement_reset.h"

// The trigram index of a collection's searched text: its tables, its upkeep on every write and the
// reading of its vocabulary.

QString DbHandle::textIndexTable(const SchemaInfo& schema) {
    return quoted(schema.name() + "_texto");
}

QString DbHandle::textIndexColumn(std::size_t i) {
    return "c" + QString::number(i);
}

namespace {
QString indexDefinition(const SchemaInfo& schema, const QString& columnPrefix) {
    if (schema.searchedText().empty()) return {};
    QStringList columns;
    for (std::size_t i = 0; i < schema.searchedText().size(); ++i)
        columns << columnPrefix + QString::number(i);
    return "CREATE VIRTUAL TABLE " + DbHandle::textIndexTable(schema) + " USING fts5(" + columns.join(", ") +
           ", tokenize='trigram case_sensitive 1')";
}

// What the index holds for one property: its folded text followed by two end marks, so that every
// character and every pair of characters of the text begins a trigram.
QString indexedValue(const SchemaInfo& schema, const QString& property) {
    return "(kv_fold(" + DbHandle::quoted(schema.requireProperty(property).name) + ") || char(3, 3))";
}
}  // namespace

QString DbHandle::textIndexDefinition(const SchemaInfo& schema) {
    return indexDefinition(schema, "c");
}

QStringList DbHandle::formerTextIndexDefinitions(const SchemaInfo& schema) {
    // Columns t0.. held the folded text without end marks; such an index is rebuilt at opening.
    if (schema.searchedText().empty()) return {};
    return {indexDefinition(schema, "t")};
}

QString DbHandle::textVocabularyTable(const SchemaInfo& schema) {
    return "temp." + quoted(schema.name() + "_texto_vocab");
}

std::optional<QStringList> DbHandle::trigramsBeginningWith(const SchemaInfo& schema, const QString& text,
                                                           int maxRecords) const {
    // Reading only: the statement cache and the connection's own temporary schema are what change.
    auto* self = const_cast<DbHandle*>(this);
    if (!_vocabularies.contains(&schema)) {
        self->exec(("CREATE VIRTUAL TABLE IF NOT EXISTS " + textVocabularyTable(schema) +
                    " USING fts5vocab(main, " + quoted(schema.name() + "_texto") + ", 'row')")
                       .toUtf8()
                       .constData());
        _vocabularies.insert(&schema);
    }
    // A text held by a good part of the sampled records is common: no need to read the vocabulary.
    {
        const QHash<QString, int>& sample = trigramSample(schema);
        int held = 0;
        for (auto it = sample.constBegin(); it != sample.constEnd(); ++it)
            if (it.key().startsWith(text)) held += it.value();
        if (_trigramSamples.value(&schema).records >= 1000 && held >= 10) return std::nullopt;
    }
    // The vocabulary lists each trigram once, in order, with how many records hold it; the walk stops
    // as soon as the trigrams are known to be held by too many records for the index to pay. Its upper
    // bound (the text with its last character the next one) keeps it from reading the next trigram's
    // records.
    QList<uint> points = text.toUcs4();
    bool bounded = !points.isEmpty() && points.back() < 0x10FFFF;
    if (bounded) points.back() = points.back() == 0xD7FF ? 0xE000 : points.back() + 1;
    const QString upper =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
    sqlite3_stmt* stmt = self->prepare("SELECT term, doc FROM " + textVocabularyTable(schema) +
                                       (bounded ? " WHERE term >= ? AND term < ?" : " WHERE term >= ?"));
    StatementReset reset{stmt};
    if (bounded)
        self->bindAll(stmt, {stored::textValue(text), stored::textValue(upper)});
    else
        self->bindAll(stmt, {stored::textValue(text)});
    const QByteArray prefix = text.toUtf8();
    QStringList terms;
    int64_t records = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const char* term = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const int bytes = sqlite3_column_bytes(stmt, 0);
        if (bytes < prefix.size() || std::memcmp(term, prefix.constData(), size_t(prefix.size())) != 0) break;
        records += sqlite3_column_int64(stmt, 1);
        if (records > maxRecords || terms.size() >= kMaxMatchedTrigrams) return std::nullopt;
        terms << QString::fromUtf8(term, bytes);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) self->fail(rc, "leer el vocabulario del índice");
    return terms;
}

void DbHandle::createTextIndex(const SchemaInfo& schema) {
    const QString definition = textIndexDefinition(schema);
    const QString table = quoted(schema.name());
    const QString index = textIndexTable(schema);
    sqlite3_stmt* stored = prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
    std::optional<QString> storedDefinition;
    {
        StatementReset reset{stored};
        bindAll(stored, {stored::textValue(schema.name() + "_texto")});
        if (sqlite3_step(stored) == SQLITE_ROW)
            storedDefinition =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stored, 0)));
    }
    if (storedDefinition == definition) {
        // In step when it holds one row for each record, up to the same last id: a file written by
        // a version without the index, or restored from one, is not.
        sqlite3_stmt* check =
            prepare("SELECT (SELECT count(*) FROM " + table + ") = (SELECT count(*) FROM " +
                    quoted(schema.name() + "_texto_docsize") + ") AND (SELECT max(id) FROM " + table +
                    ") IS (SELECT max(id) FROM " + quoted(schema.name() + "_texto_docsize") + ")");
        StatementReset reset{check};
        if (sqlite3_step(check) == SQLITE_ROW && sqlite3_column_int(check, 0) == 1) return;
    }
    if (storedDefinition) exec(("DROP TABLE " + index).toUtf8().constData());
    exec(definition.toUtf8().constData());
    QStringList folded;
    for (const QString& p : schema.searchedText()) folded << indexedValue(schema, p);
    QStringList columns{"rowid"};
    for (std::size_t i = 0; i < schema.searchedText().size(); ++i) columns << textIndexColumn(i);
    exec(("INSERT INTO " + index + " (" + columns.join(", ") + ") SELECT id, " + folded.join(", ") +
          " FROM " + table)
             .toUtf8()
             .constData());
}

void DbHandle::reindexText(const SchemaInfo& schema, int64_t id) {
    QStringList folded, columns{"rowid"};
    for (std::size_t i = 0; i < schema.searchedText().size(); ++i) {
        folded << indexedValue(schema, schema.searchedText()[i]);
        columns << textIndexColumn(i);
    }
    sqlite3_stmt* stmt =
        prepare("REPLACE INTO " + textIndexTable(schema) + " (" + columns.join(", ") + ") SELECT id, " +
                folded.join(", ") + " FROM " + quoted(schema.name()) + " WHERE id = ?");
    StatementReset reset{stmt};
    bindAll(stmt, {id});
    if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE) fail(rc, "indexar registro");
}

const QHash<QString, int>& DbHandle::trigramSample(const SchemaInfo& schema) const {
    if (auto it = _trigramSamples.constFind(&schema); it != _trigramSamples.constEnd()) return it->counts;
    // Reading only: the statement cache is the one thing changed.
    auto* self = const_cast<DbHandle*>(this);
    QHash<QString, int> sample;
    constexpr int kSampled = 1000;
    sqlite3_stmt* last = self->prepare("SELECT max(rowid) FROM " + textIndexTable(schema));
    int64_t maxId = 0;
    {
        StatementReset reset{last};
        if (sqlite3_step(last) == SQLITE_ROW) maxId = sqlite3_column_int64(last, 0);
    }
    QStringList columns;
    for (std::size_t i = 0; i < schema.searchedText().size(); ++i) columns << textIndexColumn(i);
    sqlite3_stmt* next = self->prepare("SELECT rowid, " + columns.join(", ") + " FROM " +
                                       textIndexTable(schema) + " WHERE rowid >= ? ORDER BY rowid LIMIT 1");
    int64_t from = 1;
    int records = 0;
    for (int k = 0; k < kSampled && from <= maxId; ++k, ++records) {
        StatementReset reset{next};
        self->bindAll(next, {std::max<int64_t>(from, int64_t(1 + (maxId * k) / kSampled))});
        if (sqlite3_step(next) != SQLITE_ROW) break;
        from = sqlite3_column_int64(next, 0) + 1;
        QSet<QString> held;
        for (int c = 1; c <= int(columns.size()); ++c) {
            const QList<uint> points =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(next, c))).toUcs4();
            for (qsizetype i = 0; i + 3 <= points.size(); ++i)
                held.insert(QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + i), 3));
        }
        for (const QString& t : std::as_const(held)) ++sample[t];
    }
    TrigramSample& kept = _trigramSamples[&schema];
    kept = TrigramSample{std::move(sample), records, 0};
    return kept.counts;
}

void DbHandle::noteTextWrite(const SchemaInfo& schema, bool cleared) {
    // The sample is taken again once the collection has changed enough to matter: emptied, still
    // smaller than a full sample, or ten thousand writes later.
    auto it = _trigramSamples.find(&schema);
    if (it == _trigramSamples.end()) return;
    if (cleared || it->records < 1000 || ++it->writesSince >= 10000) _trigramSamples.erase(it);
}
