/*
 * Keeps the simulator's lasting state as one JSON text in a single SQLite row. The constructor
 * prepares the file and table, save() turns the state into JSON and overwrites the row, and load()
 * parses it back. The two must agree on the JSON keys, because load() replaces a missing key with
 * a default instead of reporting it.
 */
#include "backend_sim/sim_store.h"

#include <sqlite3.h>

#include <QFile>
#include <stdexcept>

namespace kestrova::sim {

namespace {

// The CHECK admits no id but 1, so the table holds at most one row; save() relies on that id for
// its conflict clause.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS sim_state (id INTEGER PRIMARY KEY CHECK (id = 1), json TEXT NOT NULL)";

// Finalizes the statement on every way out, exceptions included. sqlite3_finalize() ignores null,
// so a failed prepare needs no special case.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// load() reads these same keys; a key renamed here alone would come back as an empty string, or as
// false for "cancelled".
Json documentJson(const AuthorisedDocument& d) {
    return Json{{"branch", d.branch.toStdString()}, {"point", d.point.toStdString()},
                {"number", d.number.toStdString()}, {"documentType", d.documentType.toStdString()},
                {"cufe", d.cufe.toStdString()},     {"cancelled", d.cancelled}};
}

QString text(const Json& j, const char* key) {
    return QString::fromStdString(j.value(key, std::string()));
}

Json byCompany(const QHash<QString, QList<Json>>& records) {
    Json out = Json::object();
    for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
        // An array keeps the list's order, so the records are still oldest first after a reload.
        Json list = Json::array();
        for (const Json& record : it.value()) list.push_back(record);
        out[it.key().toStdString()] = std::move(list);
    }
    return out;
}

QHash<QString, QList<Json>> readByCompany(const Json& j) {
    QHash<QString, QList<Json>> out;
    if (!j.is_object()) return out;
    for (const auto& [company, list] : j.items()) {
        // Indexing creates the entry even when the list is empty, so a company without records
        // survives the round trip.
        QList<Json>& records = out[QString::fromStdString(company)];
        for (const Json& record : list) records.append(record);
    }
    return out;
}

}  // namespace

SimStore::SimStore(const QString& path) : _path(path) {
    // Made owner-only before SQLite opens it; its journal files take the same permissions.
    if (!QFile::exists(path)) {
        QFile file(path);
        // NewOnly makes the open fail if the file has appeared since the check above, so a file
        // with other permissions is not taken over here. The empty file left behind is a valid
        // empty database to SQLite.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            throw std::runtime_error("No se pudo crear el estado del simulador " + path.toStdString() + ": " +
                                     file.errorString().toStdString());
    }
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message belongs to that
        // handle, so it is copied before the close; a null handle means there was no memory for
        // one.
        const std::string message = _db ? sqlite3_errmsg(_db) : "sin memoria";
        sqlite3_close(_db);
        _db = nullptr;
        throw std::runtime_error("No se pudo abrir el estado del simulador " + path.toStdString() + ": " +
                                 message);
    }
    exec("PRAGMA journal_mode=WAL");
    // In WAL mode, FULL syncs the log at each commit, so a completed save survives a power cut;
    // NORMAL could lose the latest ones.
    exec("PRAGMA synchronous=FULL");
    exec(kSchema);
}

SimStore::~SimStore() {
    // Closing needs every statement finalized first, which holds because load() and save() keep
    // theirs local.
    sqlite3_close(_db);
}

void SimStore::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocates the error text, so it is copied and then freed before the throw.
        const std::string message = error ? error : sqlite3_errmsg(_db);
        sqlite3_free(error);
        throw std::runtime_error("Estado del simulador " + _path.toStdString() + ": " + message);
    }
}

void SimStore::load(SimState& state) {
    Statement read;
    if (sqlite3_prepare_v2(_db, "SELECT json FROM sim_state WHERE id = 1", -1, &read.stmt, nullptr) !=
        SQLITE_OK)
        throw std::runtime_error(std::string("Estado del simulador: ") + sqlite3_errmsg(_db));
    if (sqlite3_step(read.stmt) != SQLITE_ROW) return;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(read.stmt, 0));
    // Parsing comes before the first clear(), so malformed JSON throws while `state` is still
    // untouched.
    const Json j = Json::parse(bytes ? bytes : "{}");
    state.documents.clear();
    for (const Json& d : j.value("documents", Json::array())) {
        state.documents.append(AuthorisedDocument{text(d, "branch"), text(d, "point"), text(d, "number"),
                                                  text(d, "documentType"), text(d, "cufe"),
                                                  d.value("cancelled", false)});
    }
    state.enrolled.clear();
    for (const Json& ruc : j.value("enrolled", Json::array()))
        state.enrolled.insert(QString::fromStdString(ruc.get<std::string>()));
    state.customers = readByCompany(j.value("customers", Json::object()));
    state.products = readByCompany(j.value("products", Json::object()));
    // A missing counter keeps its current value. Restoring both lets numbering go on where it
    // stopped: with 8 saved, a restart continues at 8 and not at 1.
    state.nextId = j.value("nextId", state.nextId);
    state.nextProtocol = j.value("nextProtocol", state.nextProtocol);
}

void SimStore::save(const SimState& state) {
    Json j = Json::object();
    Json documents = Json::array();
    for (const AuthorisedDocument& d : state.documents) documents.push_back(documentJson(d));
    j["documents"] = std::move(documents);
    Json enrolled = Json::array();
    // A set has no fixed order, so this array may be ordered differently from one save to the
    // next; load() puts it back into a set.
    for (const QString& ruc : state.enrolled) enrolled.push_back(ruc.toStdString());
    j["enrolled"] = std::move(enrolled);
    j["customers"] = byCompany(state.customers);
    j["products"] = byCompany(state.products);
    j["nextId"] = state.nextId;
    j["nextProtocol"] = state.nextProtocol;
    const std::string bytes = j.dump();

    // The first save inserts row 1; later ones conflict on that id and replace its json. Being a
    // single statement outside any explicit transaction, it commits on its own, so a reader finds
    // the old state or the new one, not a mixture.
    Statement write;
    if (sqlite3_prepare_v2(_db,
                           "INSERT INTO sim_state (id, json) VALUES (1, ?1) ON CONFLICT(id) DO UPDATE SET "
                           "json = excluded.json",
                           -1, &write.stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("Estado del simulador: ") + sqlite3_errmsg(_db));
    // The length is in UTF-8 bytes, and SQLITE_TRANSIENT makes SQLite take its own copy of them.
    sqlite3_bind_text(write.stmt, 1, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(write.stmt) != SQLITE_DONE)
        throw std::runtime_error(std::string("No se pudo guardar el estado del simulador: ") +
                                 sqlite3_errmsg(_db));
}

}  // namespace kestrova::sim
