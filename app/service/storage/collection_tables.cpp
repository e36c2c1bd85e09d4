/*
 * Brings the SQL tables of the handle's schemas to their current shape when a database opens. For
 * each schema it creates an absent table, reads which columns exist, adds the lacking ones, builds
 * missing indexes and records the schema id in _collections. DbHandle::open runs it before the
 * text indexes and the OpeningSteps. All schemas share one write transaction, so a throw midway
 * leaves no collection half upgraded. Nothing here drops or retypes a column.
 */
#include "service/storage/collection_tables.h"

#include <sqlite3.h>

#include <QSet>
#include <QStringList>

#include "model/schema.h"
#include "service/storage/db_handle.h"
#include "service/storage/statement_progress.h"
#include "service/storage/statement_reset.h"

namespace {

// Bool and DateTime are kept as integers and LongList as bytes; a type with no case here falls to
// TEXT.
const char* affinity(StoredType t) {
    switch (t) {
        case StoredType::Long:
        case StoredType::Bool:
        case StoredType::DateTime:
            return "INTEGER";
        case StoredType::Double:
            return "REAL";
        case StoredType::LongList:
            return "BLOB";
        default:
            return "TEXT";
    }
}

}  // namespace

// The default goes into the SQL as a literal because SQLite takes no bound parameters in a column
// definition.
QString CollectionTables::columnDefinition(const PropertyInfo& p) {
    return DbHandle::quoted(p.name) + " " + affinity(p.type) + " DEFAULT " +
           stored::sqlLiteral(p.absentStored);
}

void CollectionTables::bringUpToDate(DbHandle& h, const OpeningSteps::Advance& advance) {
    h.writeTxnSync([&] {
        h.execInWriteTxn(
            "CREATE TABLE IF NOT EXISTS \"_collections\" (name TEXT PRIMARY KEY, schemaId INTEGER NOT NULL)");
        for (const SchemaInfo* s : h.schemas()) {
            const QString table = DbHandle::quoted(s->name());
            QStringList cols{"id INTEGER PRIMARY KEY AUTOINCREMENT"};
            const auto columnDef = [](const PropertyInfo& p) { return columnDefinition(p); };
            for (int i = 0; i < s->propertyCount(); ++i) cols << columnDef(s->propertyAt(i));
            for (const auto& l : s->links()) cols << DbHandle::linkColumn(l.name) + " INTEGER";
            // Leaves an existing table as it is, whatever its columns, so the ALTER steps below do
            // the catching up; on a table just created they find nothing to add.
            h.execInWriteTxn("CREATE TABLE IF NOT EXISTS " + table + " (" + cols.join(", ") + ")");

            // Objects stored before a property existed read it as its absent value: the column default.
            QSet<QString> present;
            sqlite3_stmt* info = h.prepare("SELECT name FROM pragma_table_info(?)");
            StatementReset reset{info};
            h.bindAll(info, {stored::textValue(s->name())});
            while (sqlite3_step(info) == SQLITE_ROW)
                present.insert(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 0))));
            for (int i = 0; i < s->propertyCount(); ++i) {
                const PropertyInfo& p = s->propertyAt(i);
                if (!present.contains(p.name))
                    h.execInWriteTxn("ALTER TABLE " + table + " ADD COLUMN " + columnDef(p));
            }
            for (const auto& l : s->links())
                if (!present.contains("link_" + l.name))
                    h.execInWriteTxn("ALTER TABLE " + table + " ADD COLUMN " + DbHandle::linkColumn(l.name) +
                                     " INTEGER");
            bool indexAdded = false;
            for (const auto& idx : s->indexes()) {
                const QString name = DbHandle::quoted(s->name() + "_" + idx.property);
                QStringList columns{DbHandle::quoted(idx.property)};
                // Carried columns follow the indexed one: property a carrying b and c gives the
                // index (a, b, c).
                for (const QString& c : idx.carried) columns << DbHandle::quoted(s->requireProperty(c).name);
                const QString sql = QString("CREATE %1INDEX IF NOT EXISTS %2 ON %3(%4)")
                                        .arg(idx.unique ? "UNIQUE " : "", name, table, columns.join(", "));
                // Looked up by its unquoted name, the same test pendingUpgrade makes, so rows
                // count as progress only when an index was really built.
                if (h.objectExists("index", s->name() + "_" + idx.property)) continue;
                h.execInWriteTxn(sql);
                indexAdded = true;
                StatementProgress::stopIfAsked();
            }
            // As counted by the plan: the collection's rows once for all its new indexes.
            if (indexAdded) advance(h.rowCount(*s));
            // The name is the primary key, so a later opening overwrites the schema id instead of
            // adding a second row.
            sqlite3_stmt* meta = h.prepare(
                "INSERT INTO \"_collections\" (name, schemaId) VALUES (?, ?) "
                "ON CONFLICT(name) DO UPDATE SET schemaId = excluded.schemaId");
            StatementReset metaReset{meta};
            h.bindAll(meta, {stored::textValue(s->name()), s->schemaId()});
            if (const int rc = sqlite3_step(meta); rc != SQLITE_DONE) h.fail(rc, "registrar colección");
        }
    });
}
