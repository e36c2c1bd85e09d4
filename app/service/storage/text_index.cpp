#include "service/storage/text_index.h"
#include "service/storage/db_handle.h"

#include <sqlite3.h>

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>

#include "model/schema.h"
#include "service/storage/db_handle.h"
#include "service/storage/opening_steps.h"
#include "service/storage/sqlite_contains.h"
#include "service/storage/statement_reset.h"

QString TextIndex::table(const SchemaInfo& schema) {
    return DbHandle::quoted(schema.name() + "_texto");
}

QString TextIndex::column(std::size_t i) {
    return "f" + QString::number(i);
}

namespace {
QString indexDefinition(const SchemaInfo& schema, const QString& columnPrefix) {
    if (schema.searchedText().empty()) return {};
    QStringList columns;
    for (std::size_t i = 0; i < schema.searchedText().size(); ++i)
        columns << columnPrefix + QString::number(i);
    return "CREATE VIRTUAL TABLE " + TextIndex::table(schema) + " USING fts5(" + columns.join(", ") +
           ", tokenize='trigram case_sensitive 1')";
}

// What the index holds for one property: its folded text followed by two end marks, so that every
// character and every pair of characters of the text begins a trigram.
QString indexedValue(const SchemaInfo& schema, const QString& property) {
    return "(kv_fold(" + DbHandle::quoted(schema.requireProperty(property).name) + ") || char(3, 3))";
}
}  // namespace

QString TextIndex::definition(const SchemaInfo& schema) {
    return indexDefinition(schema, "f");
}

QStringList TextIndex::formerDefinitions(const SchemaInfo& schema) {
    // Columns t0.. held the case-folded text without end marks, columns c0.. with them but with its
    // accents kept; either index is rebuilt at opening.
    if (schema.searchedText().empty()) return {};
    return {indexDefinition(schema, "t"), indexDefinition(schema, "c")};
}

QString TextIndex::vocabularyTable(const SchemaInfo& schema) {
    return "temp." + DbHandle::quoted(schema.name() + "_texto_vocab");
}

QString TextIndex::termsTable(const SchemaInfo& schema) {
    return DbHandle::quoted(schema.name() + "_texto_terminos");
}

namespace {

// The trigrams of a text as the index's tokenizer makes them: every three consecutive characters,
// a character the tokenizer cannot keep (U+FFFE, U+FFFF) read as U+FFFD. Each is kept as its three
// code points in one number (21 bits each), so counting them costs no string of its own.
void addTrigramsOf(const QString& text, std::vector<quint64>& out) {
    quint64 window = 0;
    int held = 0;
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t c = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        } else if (it->isSurrogate()) {
            c = 0xFFFD;
        }
        if (c == 0xFFFE || c == 0xFFFF) c = 0xFFFD;
        window = ((window << 21) | quint64(c)) & ((quint64(1) << 63) - 1);
        if (++held >= 3) out.push_back(window);
    }
}

QString trigramText(quint64 key) {
    const char32_t points[3] = {char32_t((key >> 42) & 0x1FFFFF), char32_t((key >> 21) & 0x1FFFFF),
                                char32_t(key & 0x1FFFFF)};
    return QString::fromUcs4(points, 3);
}

// The statements a record's write runs on the index, made once per collection and thread: every
// record of an import passes here.
struct RecordIndexSql {
    // What it was made for: a schema a test makes and drops may leave its address to another.
    QString collection;
    std::vector<QString> searched;
    QString indexed;   // the texts the index holds for a rowid
    QString readBack;  // the folded texts of the stored record
    QString replace;   // the record's row of the index, written over the one it had
    QString insert;    // the same for a record the index does not hold yet
};

const RecordIndexSql& recordIndexSql(const SchemaInfo& schema) {
    thread_local QHash<const SchemaInfo*, RecordIndexSql> made;
    if (auto it = made.constFind(&schema);
        it != made.constEnd() && it->collection == schema.name() && it->searched == schema.searchedText())
        return *it;
    QStringList columns, folded, marks{"?"};
    for (std::size_t i = 0; i < schema.searchedText().size(); ++i) {
        columns << TextIndex::column(i);
        folded << indexedValue(schema, schema.searchedText()[i]);
        marks << "?";
    }
    RecordIndexSql sql;
    sql.collection = schema.name();
    sql.searched = schema.searchedText();
    sql.indexed = "SELECT " + columns.join(", ") + " FROM " + TextIndex::table(schema) + " WHERE rowid = ?";
    sql.readBack =
        "SELECT " + folded.join(", ") + " FROM " + DbHandle::quoted(schema.name()) + " WHERE id = ?";
    const QString row =
        TextIndex::table(schema) + " (rowid, " + columns.join(", ") + ") VALUES (" + marks.join(", ") + ")";
    sql.replace = "REPLACE INTO " + row;
    sql.insert = "INSERT INTO " + row;
    return *made.insert(&schema, std::move(sql));
}

}  // namespace

QStringList TextIndex::trigramsBeginningWith(const SchemaInfo& schema, const QString& text) {
    // The terms in order from the text up to the text with its last character the next one.
    QList<uint> points = text.toUcs4();
    const bool bounded = !points.isEmpty() && points.back() < 0x10FFFF;
    if (bounded) points.back() = points.back() == 0xD7FF ? 0xE000 : points.back() + 1;
    const QString upper =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
    sqlite3_stmt* stmt = _h.prepare(
        "SELECT termino FROM " + termsTable(schema) +
        (bounded ? " WHERE termino >= ? AND termino < ?" : " WHERE termino >= ?") + " AND registros > 0");
    StatementReset reset{stmt};
    if (bounded)
        _h.bindAll(stmt, {stored::textValue(text), stored::textValue(upper)});
    else
        _h.bindAll(stmt, {stored::textValue(text)});
    QStringList terms;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const QString term = DbHandle::textAt(stmt, 0);
        if (!term.startsWith(text)) break;
        terms << term;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) _h.fail(rc, "leer el vocabulario del índice");
    return terms;
}

QHash<QString, int64_t> TextIndex::trigramCounts(const SchemaInfo& schema, const QStringList& trigrams) {
    sqlite3_stmt* stmt = _h.prepare("SELECT registros FROM " + termsTable(schema) + " WHERE termino = ?");
    QHash<QString, int64_t> counts;
    for (const QString& t : trigrams) {
        StatementReset reset{stmt};
        _h.bindAll(stmt, {stored::textValue(t)});
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) _h.fail(rc, "leer el vocabulario del índice");
        counts.insert(t, rc == SQLITE_ROW ? std::max<int64_t>(sqlite3_column_int64(stmt, 0), 0) : 0);
    }
    return counts;
}

bool TextIndex::needsRebuild(const SchemaInfo& schema) {
    return !schema.searchedText().empty() && (stale(schema) || termsMissing(schema));
}

void TextIndex::bringUpToDate(const SchemaInfo& schema, const Advance& advance) {
    if (schema.searchedText().empty()) return;
    if (stale(schema)) {
        rebuild(schema, advance);
    } else if (termsMissing(schema)) {
        _h.writeTxnSync([&] { rebuildTerms(schema); });
        advance(_h.rowCount(schema));
    }
}

bool TextIndex::stale(const SchemaInfo& schema) {
    const QString records = DbHandle::quoted(schema.name());
    sqlite3_stmt* stored = _h.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
    std::optional<QString> storedDefinition;
    {
        StatementReset reset{stored};
        _h.bindAll(stored, {stored::textValue(schema.name() + "_texto")});
        if (sqlite3_step(stored) == SQLITE_ROW)
            storedDefinition =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stored, 0)));
    }
    if (storedDefinition != definition(schema)) return true;
    // In step when it holds one row for each record, up to the same last id: a file written by a
    // version without the index, or restored from one, is not.
    sqlite3_stmt* check = _h.prepare(
        "SELECT (SELECT count(*) FROM " + records + ") = (SELECT count(*) FROM " +
        DbHandle::quoted(schema.name() + "_texto_docsize") + ") AND (SELECT max(id) FROM " + records +
        ") IS (SELECT max(id) FROM " + DbHandle::quoted(schema.name() + "_texto_docsize") + ")");
    StatementReset reset{check};
    return !(sqlite3_step(check) == SQLITE_ROW && sqlite3_column_int(check, 0) == 1);
}

bool TextIndex::termsMissing(const SchemaInfo& schema) {
    return !_h.objectExists("table", schema.name() + "_texto_terminos");
}

void TextIndex::rebuild(const SchemaInfo& schema, const Advance& advance) {
    const QString records = DbHandle::quoted(schema.name());
    const QString index = table(schema);
    _h.writeTxnSync([&] {
        _h.execInWriteTxn("DROP TABLE IF EXISTS " + index);
        _h.execInWriteTxn(definition(schema));
        QStringList folded;
        for (const QString& p : schema.searchedText()) folded << indexedValue(schema, p);
        QStringList columns{"rowid"};
        for (std::size_t i = 0; i < schema.searchedText().size(); ++i) columns << column(i);
        OpeningSteps::fillByIdRange(_h, schema.name(),
                                    "INSERT INTO " + index + " (" + columns.join(", ") + ") SELECT id, " +
                                        folded.join(", ") + " FROM " + records +
                                        " WHERE id >= ?1 AND id < ?2",
                                    advance);
        // The counts of the index just built, in the same transaction.
        rebuildTerms(schema);
    });
}

void TextIndex::rebuildTerms(const SchemaInfo& schema) {
    // Counted by the index itself: one pass over its vocabulary.
    _termChanges.remove(&schema);
    const QString terms = termsTable(schema);
    _h.execInWriteTxn("DROP TABLE IF EXISTS " + terms);
    _h.execInWriteTxn("CREATE TABLE " + terms +
                      " (termino TEXT PRIMARY KEY, registros INTEGER NOT NULL) WITHOUT ROWID");
    _h.execInWriteTxn("CREATE VIRTUAL TABLE IF NOT EXISTS " + vocabularyTable(schema) +
                      " USING fts5vocab(main, " + DbHandle::quoted(schema.name() + "_texto") + ", 'row')");
    _h.execInWriteTxn("INSERT INTO " + terms + " (termino, registros) SELECT term, doc FROM " +
                      vocabularyTable(schema));
}

std::optional<QStringList> TextIndex::indexedTexts(const SchemaInfo& schema, int64_t id) {
    sqlite3_stmt* stmt = _h.prepare(recordIndexSql(schema).indexed);
    StatementReset reset{stmt};
    _h.bindAll(stmt, {id});
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) _h.fail(rc, "leer el índice de texto");
    QStringList texts;
    const int count = int(schema.searchedText().size());
    for (int c = 0; c < count; ++c) texts << DbHandle::textAt(stmt, c);
    return texts;
}

void TextIndex::countTrigrams(const SchemaInfo& schema, const QStringList& texts, int64_t delta) {
    // A record counts once for each trigram it holds, however many times and in whichever property.
    std::vector<quint64>& held = _trigramScratch;
    held.clear();
    for (const QString& t : texts) addTrigramsOf(t, held);
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    QHash<quint64, int64_t>& changes = _termChanges[&schema];
    for (const quint64 t : held) changes[t] += delta;
}

namespace {

// them in SQL; none when a searched column is not a text (SQLite would convert it first).
std::optional<QStringList> foldedFromColumns(const SchemaInfo& schema, const std::vector<SqlValue>& columns) {
    static const QString kEndMarks = QStringLiteral("\u0003\u0003");
    QStringList out;
    for (const QString& p : schema.searchedText()) {
        const auto at = size_t(schema.requireProperty(p).index);
        if (at >= columns.size()) return std::nullopt;
        if (std::holds_alternative<SqlNull>(columns[at])) {
            out << QString();
        } else if (const auto* t = std::get_if<SqlText>(&columns[at])) {
            out << QString::fromUtf8(foldedUtf8ForSearch(t->utf8.constData(), t->utf8.size())) + kEndMarks;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

void TextIndex::reindex(const SchemaInfo& schema, int64_t id, const std::vector<SqlValue>* written,
                        bool fresh) {
    const std::optional<QStringList> before = fresh ? std::nullopt : indexedTexts(schema, id);
    QStringList after;
    if (std::optional<QStringList> made = written ? foldedFromColumns(schema, *written) : std::nullopt) {
        after = std::move(*made);
    } else {
        sqlite3_stmt* stmt = _h.prepare(recordIndexSql(schema).readBack);
        StatementReset reset{stmt};
        _h.bindAll(stmt, {id});
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW) _h.fail(rc, "indexar registro");
        const int count = int(schema.searchedText().size());
        for (int c = 0; c < count; ++c) after << DbHandle::textAt(stmt, c);
    }
    // A write that leaves the searched text as it was (a change of stock) leaves the index alone.
    if (before == after) return;
    std::vector<SqlValue> values{id};
    for (const QString& text : std::as_const(after)) values.push_back(stored::textValue(text));
    // A new record (every one of an import) is added without looking for a row to replace.
    sqlite3_stmt* stmt = _h.prepare(before ? recordIndexSql(schema).replace : recordIndexSql(schema).insert);
    StatementReset reset{stmt};
    _h.bindAll(stmt, values);
    if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE) _h.fail(rc, "indexar registro");
    if (before) countTrigrams(schema, *before, -1);
    countTrigrams(schema, after, +1);
}

void TextIndex::unindex(const SchemaInfo& schema, int64_t id) {
    const std::optional<QStringList> before = indexedTexts(schema, id);
    if (!before) return;
    sqlite3_stmt* stmt = _h.prepare("DELETE FROM " + table(schema) + " WHERE rowid = ?");
    StatementReset reset{stmt};
    _h.bindAll(stmt, {id});
    if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE) _h.fail(rc, "borrar registro");
    countTrigrams(schema, *before, -1);
}

void TextIndex::clear(const SchemaInfo& schema) {
    // Emptied at once rather than row by row: drop and create it again, in this transaction.
    _h.execInWriteTxn("DROP TABLE " + table(schema));
    _h.execInWriteTxn(definition(schema));
    _termChanges.remove(&schema);
    _h.execInWriteTxn("DELETE FROM " + termsTable(schema));
}

void TextIndex::writeTermChanges() {
    for (auto it = _termChanges.constBegin(); it != _termChanges.constEnd(); ++it) {
        sqlite3_stmt* stmt = _h.prepare("INSERT INTO " + termsTable(*it.key()) +
                                        " (termino, registros) VALUES (?, ?) ON CONFLICT(termino) DO UPDATE "
                                        "SET registros = registros + excluded.registros");
        for (auto c = it->constBegin(); c != it->constEnd(); ++c) {
            if (c.value() == 0) continue;
            StatementReset reset{stmt};
            _h.bindAll(stmt, {stored::textValue(trigramText(c.key())), c.value()});
            if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE)
                _h.fail(rc, "contar el índice de texto");
        }
    }
    _termChanges.clear();
}
