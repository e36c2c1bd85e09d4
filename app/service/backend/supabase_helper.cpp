/*
 * Stores request notes and user accounts in a hosted PostgreSQL database. Each database operation
 * validates its input first, then reads the installation settings again, opens a connection of its
 * own, makes sure its table exists, runs one parameterised statement and closes the connection
 * when the owning pointer goes out of scope. Failures of the lower layer arrive as PgFailure; they
 * are logged in full and turned into a HostedDbError whose Spanish text is meant for the user. The
 * time limits and the source of the current user are process-wide and are looked up at each use.
 */
#include "service/backend/supabase_helper.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <exception>
#include <memory>

#include "helper/password_hash.h"
#include "helper/password_storage.h"
#include "service/backend/pg_async.h"
#include "utils/installation_settings.h"
#include "utils/json_text.h"
#include "utils/logger.h"

namespace {

using ordered_json = nlohmann::ordered_json;

// SQLSTATE of a primary key already taken.
constexpr char kUniqueViolation[] = "23505";

// to_regclass gives NULL for an unknown table instead of raising an error, so this query answers
// true or false and never fails merely because the table is missing.
constexpr char kTableExists[] = "SELECT to_regclass('request_notes') IS NOT NULL";
constexpr char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS request_notes ("
    "id BIGINT PRIMARY KEY, title TEXT, note TEXT, status TEXT, created_at TIMESTAMPTZ, usuario TEXT NOT "
    "NULL)";
// The date travels as whole milliseconds since 1970, so reading it does not depend on the server's
// date format or time zone. floor comes before the cast because the cast rounds: 1999.6 becomes
// 1999, where a bare cast would give 2000. getRequests reads these columns by position.
constexpr char kSelectAll[] =
    "SELECT id, title, note, status, floor(extract(epoch FROM created_at) * 1000)::bigint "
    "FROM request_notes ORDER BY id";
// Parameters are sent as text without declared types; the casts tell the server how to read the id
// and the date.
constexpr char kInsert[] =
    "INSERT INTO request_notes (id, title, note, status, created_at, usuario) "
    "VALUES ($1::bigint, $2, $3, $4, $5::timestamptz, $6)";
constexpr char kRename[] = "UPDATE request_notes SET title = $2 WHERE id = $1::bigint";
constexpr char kUpdate[] = "UPDATE request_notes SET note = $2, status = $3 WHERE id = $1::bigint";
constexpr char kDelete[] = "DELETE FROM request_notes WHERE id = $1::bigint";

// Accounts of the hosted service: an e-mail once, whatever its case, and a salted slow hash.
constexpr char kAccountsExist[] = "SELECT to_regclass('accounts') IS NOT NULL";
constexpr char kCreateAccounts[] =
    "CREATE TABLE IF NOT EXISTS accounts ("
    "id BIGSERIAL PRIMARY KEY, email TEXT NOT NULL, password_hash TEXT NOT NULL, "
    "created_at TIMESTAMPTZ NOT NULL DEFAULT now())";
// The uniqueness is on an expression, lower(email), which a plain UNIQUE column constraint cannot
// state. The address itself is stored with the case the user typed.
constexpr char kAccountsEmailIndex[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS accounts_email_key ON accounts (lower(email))";
constexpr char kInsertAccount[] = "INSERT INTO accounts (email, password_hash) VALUES ($1, $2)";
constexpr char kPing[] = "SELECT 1";

// Empty until setCurrentUserProvider is called; addRequest treats an empty provider as nobody
// being signed in.
SupabaseHelper::CurrentUserProvider& currentUserProvider() {
    static SupabaseHelper::CurrentUserProvider provider;
    return provider;
}

SupabaseHelper::Timeouts& currentTimeouts() {
    static SupabaseHelper::Timeouts timeouts;
    return timeouts;
}

bool isLoopback(const QString& host) {
    // A socket folder is on this machine.
    if (host.startsWith(u'/')) return true;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The values are already UTF-8, as libpq receives them. hasPassword decides whether the password
// keyword is passed at all.
struct ConnectionSettings {
    QByteArray host, port, database, user, password, sslMode;
    bool hasPassword = false;
};

// Takes the settings key itself, so the message names exactly the entry that has to be filled in.
[[noreturn]] void notConfigured(const char* key) {
    throw HostedDbError(QStringLiteral("La base de datos alojada no está configurada: falta %1 en la "
                                       "configuración de instalación.")
                            .arg(QLatin1String(key)));
}

// From the settings as read again at every call: a connection changed there is used from the next call on.
ConnectionSettings readSettings(const InstallationSettings& s) {
    ConnectionSettings out;
    try {
        const auto host = s.hostedDbHost();
        if (!host) notConfigured(InstallationSettings::kHostedDbHost);
        const auto database = s.hostedDbDatabase();
        if (!database) notConfigured(InstallationSettings::kHostedDbDatabase);
        const auto user = s.hostedDbUser();
        if (!user) notConfigured(InstallationSettings::kHostedDbUser);
        const auto password = s.hostedDbPassword();
        // Without TLS a password would cross the network in the clear, so only loopback may go without.
        const QString sslMode = s.hostedDbSslMode().value_or(isLoopback(*host) ? QStringLiteral("prefer")
                                                                               : QStringLiteral("require"));
        // Checked here, with exact case, so that a mistyped mode such as "Require" is reported by
        // its settings key and the accepted values rather than as a failed connection.
        static const QStringList known{"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
        if (!known.contains(sslMode)) {
            throw HostedDbError(
                QStringLiteral("La configuración de instalación %1 debe ser uno de: %2.")
                    .arg(QLatin1String(InstallationSettings::kHostedDbSslMode), known.join(", ")));
        }
        out.host = host->toUtf8();
        // 5432 is PostgreSQL's standard port.
        out.port = QByteArray::number(s.hostedDbPort().value_or(5432));
        out.database = database->toUtf8();
        out.user = user->toUtf8();
        out.hasPassword = password.has_value();
        if (password) out.password = password->toUtf8();
        out.sslMode = sslMode.toUtf8();
    } catch (const HostedDbError&) {
        // Messages already worded for the user, such as a missing key, pass through unchanged;
        // other exceptions raised while reading the settings get the general prefix below.
        throw;
    } catch (const std::exception& e) {
        throw HostedDbError(QStringLiteral("La configuración de la base de datos alojada no es válida: ") +
                            QString::fromUtf8(e.what()));
    }
    return out;
}

// The server's or libpq's own text (English, naming sockets and hosts) is for the log; the user reads
// what it means.
void logDetail(const char* what, const PgFailure& failure) {
    appLog().warning(QStringLiteral("Base de datos alojada: ") + QLatin1String(what),
                     QString::fromUtf8(failure.what()));
}

// pgConnect's failures carry no SQLSTATE, so connectReason can only tell causes apart by words in
// the message.
bool mentions(const PgFailure& failure, const char* words) {
    return QString::fromUtf8(failure.what()).contains(QLatin1String(words), Qt::CaseInsensitive);
}

// The tests run from top to bottom and the first match wins, so a text that mentions both a
// password and SSL is reported as a credentials problem. A text that matches nothing ends as "not
// running or not accepting connections".
QString connectReason(const PgFailure& failure) {
    // This text is written by pgConnect itself, in Spanish and with the limit in milliseconds, so
    // it can be shown as it is.
    if (failure.kind() == PgFailure::Kind::timedOut) return QString::fromUtf8(failure.what());
    if (mentions(failure, "password") || mentions(failure, "authentication failed"))
        return QStringLiteral(
            "el servidor no aceptó el usuario o la contraseña de la configuración de "
            "instalación.");
    if (mentions(failure, "does not exist"))
        return QStringLiteral(
            "la base de datos o el usuario de la configuración de instalación no existe en "
            "el servidor.");
    if (mentions(failure, "translate host name"))
        return QStringLiteral("no se encontró el servidor de la configuración de instalación.");
    if (mentions(failure, "SSL") || mentions(failure, "certificate"))
        return QStringLiteral("no se pudo establecer la conexión cifrada con el servidor.");
    if (mentions(failure, "too many") || mentions(failure, "starting up") ||
        mentions(failure, "shutting down"))
        return QStringLiteral("el servidor no acepta conexiones en este momento; inténtelo más tarde.");
    return QStringLiteral("el servidor no está en marcha o no acepta conexiones.");
}

// The first two characters of an SQLSTATE are its class: 23 is a broken constraint, 22 invalid
// data, 53 insufficient resources, 42 a syntax or access error. Whole codes are compared only
// where one member of a class needs its own text.
QString refusalReason(const PgFailure& failure) {
    const std::string& state = failure.sqlState();
    if (state.starts_with("23") && !failure.constraint().empty())
        return QStringLiteral("los datos no cumplen la regla «%1» del servidor.")
            .arg(QString::fromStdString(failure.constraint()));
    if (state.starts_with("23")) return QStringLiteral("los datos no cumplen una regla del servidor.");
    if (state.starts_with("22")) return QStringLiteral("un dato no es válido para el servidor.");
    // Has to stay ahead of the general "42" test below, which would otherwise report a missing
    // permission as unexpected tables.
    if (state == "42501")
        return QStringLiteral("el usuario de la configuración de instalación no tiene permiso para hacerlo.");
    if (state.starts_with("53"))
        return QStringLiteral("el servidor no tiene espacio o memoria para hacerlo.");
    // The code of a cancelled statement, which is what the server answers when the
    // statement_timeout set in connect() runs out.
    if (state == "57014") return QStringLiteral("el servidor la canceló por tardar demasiado.");
    if (state.starts_with("42")) return QStringLiteral("las tablas del servidor no son las esperadas.");
    return QStringLiteral("el servidor respondió con el código %1.")
        .arg(state.empty() ? QStringLiteral("desconocido") : QString::fromStdString(state));
}

QCoro::Task<PgConnPtr> connect() {
    // The file is read on the worker thread: connecting happens on the window's.
    const InstallationSettings ajustes = co_await InstallationSettings::readAgainAside();
    // Throws before any network work when a required setting is missing or not valid.
    const ConnectionSettings s = readSettings(ajustes);
    const SupabaseHelper::Timeouts timeouts = currentTimeouts();
    // The server gives up on a statement a little after this client would, so a statement never
    // outlives the wait for it by much.
    const QByteArray statementTimeout =
        "-c statement_timeout=" + QByteArray::number(qlonglong(timeouts.statement.count()) + 1000);
    // With a statement limit of 10000 ms, for example, "options" carries "-c
    // statement_timeout=11000". It is a session setting, so it also covers the statements that
    // look for or create the tables.
    PgKeywords keywords{{"host", s.host},
                        {"port", s.port},
                        {"dbname", s.database},
                        {"user", s.user},
                        {"sslmode", s.sslMode},
                        {"options", statementTimeout},
                        {"application_name", "kestrova"},
                        {"client_encoding", "UTF8"}};
    // Without a configured password the keyword is left out, and libpq turns to its own sources,
    // such as the password file.
    if (s.hasPassword) keywords.emplace_back("password", s.password);
    try {
        co_return co_await pgConnect(std::move(keywords), timeouts.connect);
    } catch (const PgFailure& e) {
        logDetail("no se pudo conectar", e);
        throw HostedDbError(QStringLiteral("No se pudo conectar con la base de datos alojada: ") +
                            connectReason(e));
    }
}

// A text parameter; none is SQL NULL. libpq takes C strings, so a NUL inside a text would cut it short.
struct Params {
    // The two lists run in parallel: index i of both describes parameter $i+1. Whoever appends to
    // one must append to the other, and in the order of the placeholders in the SQL.
    std::vector<QByteArray> storage;
    std::vector<bool> isNull;

    // `what` is the field name shown in the error. A refused text throws before either list grows,
    // so they stay the same length.
    void add(const std::optional<QString>& text, const char* what) {
        if (text && text->contains(QChar(u'\0')))
            throw HostedDbError(
                QStringLiteral("El campo %1 de la nota de solicitud contiene un carácter nulo.")
                    .arg(QLatin1String(what)));
        storage.push_back(text ? text->toUtf8() : QByteArray());
        // An empty text and an absent one both store empty bytes; only this flag keeps '' apart
        // from NULL.
        isNull.push_back(!text);
    }
    void add(int64_t value) {
        storage.push_back(QByteArray::number(static_cast<qlonglong>(value)));
        isNull.push_back(false);
    }
    std::vector<std::optional<QByteArray>> values() const {
        std::vector<std::optional<QByteArray>> out;
        for (size_t i = 0; i < storage.size(); ++i)
            out.push_back(isNull[i] ? std::nullopt : std::optional<QByteArray>(storage[i]));
        return out;
    }
};

// `onDuplicate` is the message for a key that is already stored.
QCoro::Task<PgResultPtr> run(PGconn* conn, const char* sql, Params params = {}, QString onDuplicate = {}) {
    // Each kind of PgFailure leaves here as a HostedDbError with its own wording, so callers need
    // to handle only that type.
    try {
        co_return co_await pgExec(conn, QByteArray(sql), params.values(), currentTimeouts().statement);
    } catch (const PgFailure& e) {
        switch (e.kind()) {
            case PgFailure::Kind::timedOut:
                logDetail("sin respuesta a tiempo", e);
                throw HostedDbError(QStringLiteral("La base de datos alojada no respondió a tiempo: ") +
                                    QString::fromUtf8(e.what()));
            case PgFailure::Kind::refused:
                // An expected duplicate is the user's matter and is not logged. When the caller
                // gave no message, the same code goes on to the general refusal text.
                if (e.sqlState() == kUniqueViolation && !onDuplicate.isEmpty())
                    throw HostedDbError(onDuplicate);
                logDetail("operación rechazada", e);
                throw HostedDbError(QStringLiteral("La base de datos alojada rechazó la operación: ") +
                                    refusalReason(e));
            // pgExec does not raise `connect`; it is listed so that the switch covers each kind,
            // and it shares the lost-connection message after the switch.
            case PgFailure::Kind::connect:
            case PgFailure::Kind::lost:
                break;
        }
        logDetail("conexión perdida", e);
        throw HostedDbError(
            QStringLiteral("Se perdió la conexión con la base de datos alojada: el servidor se "
                           "detuvo o la red se cortó."));
    }
}

// Makes the table that `exists` asks for when it is missing. Only a missing table is created: a role
// that may not create tables still reaches an existing one. Two calls may create it at the same
// time (the server then refuses one of them): what counts is that it exists afterwards.
QCoro::Task<void> ensureTable(PGconn* conn, const char* exists, std::vector<const char*> create) {
    const PgResultPtr found = co_await run(conn, exists);
    // Results come in text format, where a boolean is "t" or "f".
    if (qstrcmp(PQgetvalue(found.get(), 0, 0), "t") == 0) co_return;
    // The failure is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and the second look at the server needs one.
    std::exception_ptr refused;
    try {
        // One at a time and in the given order, since a later statement may depend on an earlier
        // one, as the accounts index does on its table.
        for (const char* sql : create) co_await run(conn, sql);
    } catch (const HostedDbError&) {
        refused = std::current_exception();
    }
    if (!refused) co_return;
    const PgResultPtr again = co_await run(conn, exists);
    // If the table is still missing, the caller gets the original refusal, which says why it could
    // not be created. If another call created it meanwhile, the refusal is dropped.
    if (qstrcmp(PQgetvalue(again.get(), 0, 0), "t") != 0) std::rethrow_exception(refused);
}

// The connection of one call, with the notes table in place.
QCoro::Task<PgConnPtr> open() {
    // The local pointer keeps the connection alive while ensureTable works on the raw one; if that
    // throws, the connection is closed on the way out.
    PgConnPtr conn = co_await connect();
    const std::vector<const char*> create{kCreateTable};
    co_await ensureTable(conn.get(), kTableExists, create);
    co_return conn;
}

// The counterpart of open() for sign-up: it prepares the accounts table and its index and leaves
// the notes table alone.
QCoro::Task<PgConnPtr> openAccounts() {
    PgConnPtr conn = co_await connect();
    const std::vector<const char*> create{kCreateAccounts, kAccountsEmailIndex};
    co_await ensureTable(conn.get(), kAccountsExist, create);
    co_return conn;
}

std::optional<QString> textAt(const PGresult* r, int row, int column) {
    // PQgetvalue returns an empty string for NULL, so without this test an absent value could not
    // be told from an empty one.
    if (PQgetisnull(r, row, column)) return std::nullopt;
    return QString::fromUtf8(PQgetvalue(r, row, column));
}

// For UPDATE and DELETE, PQcmdTuples gives the number of matched rows as text. The id is the
// primary key, so it is "0" or "1"; writing values equal to the stored ones still counts as "1"
// and is no error.
void requireOneRow(const PgResultPtr& r, int64_t id) {
    if (qstrcmp(PQcmdTuples(r.get()), "0") == 0)
        throw HostedDbError(QStringLiteral("No existe la nota de solicitud %1.").arg(id));
}

void requireNoteSize(const std::optional<QString>& note) {
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    if (note && note->size() > SupabaseHelper::kMaxNoteChars)
        throw HostedDbError(
            QStringLiteral("La nota es demasiado grande para guardarla (%1 caracteres; máximo %2).")
                .arg(note->size())
                .arg(SupabaseHelper::kMaxNoteChars));
}

// An absent status is accepted and stored as NULL; a present one must match an entry exactly, case
// included.
void requireStatus(const std::optional<QString>& status) {
    if (status && !SupabaseHelper::statuses().contains(*status)) {
        throw HostedDbError(
            QStringLiteral("El estado \"%1\" no es válido para una nota de solicitud; debe ser "
                           "uno de: %2.")
                .arg(*status, SupabaseHelper::statuses().join(", ")));
    }
}

// Turns the caller's JSON into a checked note, reporting whatever is wrong with it as
// HostedDbError. Nothing has been sent to the server at this point.
RequestModel readRequest(const ordered_json& request) {
    if (!request.is_object())
        throw HostedDbError(QStringLiteral("La nota de solicitud no es válida: no es un mapa."));
    RequestModel note;
    try {
        note = RequestModel::fromJson(request);
    } catch (const std::exception& e) {
        throw HostedDbError(QStringLiteral("La nota de solicitud no es válida: ") +
                            QString::fromUtf8(e.what()));
    }
    // An empty note.createdAt may mean that no date was given or that it could not be read, so the
    // raw JSON is consulted: a missing or null "created_at" passes, while a value such as "ayer"
    // that left the field empty is refused instead of being stored as NULL.
    const auto createdAt = request.find("created_at");
    if (createdAt != request.end() && !createdAt->is_null() && !note.createdAt)
        throw HostedDbError(
            QStringLiteral("La nota de solicitud no es válida: \"created_at\" no es una fecha ISO-8601."));
    requireStatus(note.status);
    return note;
}

}  // namespace

// Applies to the whole process. connect() and run() look the limits up when they start, so a
// change takes effect from the next connection or statement.
void SupabaseHelper::setTimeouts(Timeouts timeouts) {
    currentTimeouts() = timeouts;
}

void SupabaseHelper::setCurrentUserProvider(CurrentUserProvider provider) {
    currentUserProvider() = std::move(provider);
}

const QStringList& SupabaseHelper::statuses() {
    // These exact texts are what the checks accept and the table stores: "Draf" passes, "Draft"
    // does not.
    static const QStringList all{"Draf", "Hold", "Process", "Finish"};
    return all;
}

QCoro::Task<std::vector<RequestModel>> SupabaseHelper::getRequests() {
    const PgConnPtr conn = co_await open();
    const PgResultPtr rows = co_await run(conn.get(), kSelectAll);
    std::vector<RequestModel> out;
    // Column numbers follow the SELECT list of kSelectAll: 0 id, 1 title, 2 note, 3 status, 4
    // date. Changing that list means changing these indexes too.
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
        RequestModel r;
        r.id = QByteArray(PQgetvalue(rows.get(), i, 0)).toLongLong();
        r.title = textAt(rows.get(), i, 1);
        r.note = textAt(rows.get(), i, 2);
        r.status = textAt(rows.get(), i, 3);
        // A NULL date leaves createdAt empty; converting it regardless would give 0 milliseconds,
        // that is, 1 January 1970.
        if (!PQgetisnull(rows.get(), i, 4))
            r.createdAt =
                QDateTime::fromMSecsSinceEpoch(QByteArray(PQgetvalue(rows.get(), i, 4)).toLongLong())
                    .toLocalTime();
        out.push_back(std::move(r));
    }
    co_return out;
}

// The note, its size and the user are all checked before the connection is opened, so a refused
// note costs no round trip.
QCoro::Task<void> SupabaseHelper::addRequest(nlohmann::ordered_json request) {
    const RequestModel note = readRequest(request);
    requireNoteSize(note.note);
    const auto& provider = currentUserProvider();
    const std::optional<QString> usuario = provider ? provider() : std::nullopt;
    // The usuario column is NOT NULL, but a blank name would satisfy the server, so it is refused
    // here. Trimming serves only this test; the name is stored as the provider gave it.
    if (!usuario || usuario->trimmed().isEmpty())
        throw HostedDbError(QStringLiteral("Inicie sesión para guardar una nota de solicitud."));

    // The order of these calls is that of $1 to $6 in kInsert.
    Params params;
    params.add(note.id);
    params.add(note.title, "title");
    params.add(note.note, "note");
    params.add(note.status, "status");
    // Sent in UTC with its zone, so the server's own time zone plays no part.
    params.add(note.createdAt ? std::optional<QString>(isoDateTime(note.createdAt->toUTC())) : std::nullopt,
               "created_at");
    params.add(usuario, "usuario");
    const PgConnPtr conn = co_await open();
    co_await run(conn.get(), kInsert, params,
                 QStringLiteral("Ya existe una nota de solicitud con el id %1.").arg(note.id));
}

// A title of blanks alone is refused, but an accepted one is stored with its outer blanks. An id
// that does not exist is an error, which requireOneRow raises after the statement has run.
QCoro::Task<void> SupabaseHelper::renameRequest(int64_t id, QString title) {
    if (title.trimmed().isEmpty())
        throw HostedDbError(QStringLiteral("El título de la nota de solicitud no puede estar vacío."));
    Params params;
    params.add(id);
    params.add(title, "title");
    const PgConnPtr conn = co_await open();
    const PgResultPtr changed = co_await run(conn.get(), kRename, params);
    requireOneRow(changed, id);
}

// Both columns are always written, so the caller passes the current value of the one that does not
// change. An empty note is stored as empty text, not NULL, and an empty status is refused because
// it is not in the list.
QCoro::Task<void> SupabaseHelper::updateRequest(int64_t id, QString note, QString status) {
    requireStatus(status);
    requireNoteSize(note);
    Params params;
    params.add(id);
    params.add(note, "note");
    params.add(status, "status");
    const PgConnPtr conn = co_await open();
    const PgResultPtr changed = co_await run(conn.get(), kUpdate, params);
    requireOneRow(changed, id);
}

QCoro::Task<void> SupabaseHelper::removeRequest(int64_t id) {
    Params params;
    params.add(id);
    const PgConnPtr conn = co_await open();
    // Deleting the same id twice fails the second time: no row matches, and requireOneRow reports
    // the note as missing.
    const PgResultPtr changed = co_await run(conn.get(), kDelete, params);
    requireOneRow(changed, id);
}

std::optional<QString> SupabaseHelper::emailRefusal(const QString& email) {
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s.]+$"));
    if (!shape.match(email).hasMatch()) return QStringLiteral("El correo \"%1\" no es válido.").arg(email);
    return std::nullopt;
}

// Gives the first reason for refusing the password, or none when it is acceptable. Length is
// tested first, then the mix of characters, then likeness to the e-mail.
std::optional<QString> SupabaseHelper::passwordRefusal(const QString& email, const QString& password) {
    const QString weak = QStringLiteral("La contraseña es débil: ");
    if (password.size() < kMinPasswordLength)
        return weak + QStringLiteral("debe tener al menos %1 caracteres.").arg(kMinPasswordLength);
    bool letter = false, digit = false;
    for (QChar c : password) {
        letter |= c.isLetter();
        digit |= c.isDigit();
    }
    if (!letter || !digit) return weak + QStringLiteral("debe tener letras y números.");
    const QString name = email.section(QLatin1Char('@'), 0, 0);
    // Names shorter than three characters are skipped, since they turn up in passwords by chance:
    // for "ana@…" the password "xANA2468kq" is refused, while for "jo@…" one containing "jo" is
    // not.
    if (name.size() >= 3 && password.contains(name, Qt::CaseInsensitive))
        return weak + QStringLiteral("no puede contener el nombre del correo.");
    return std::nullopt;
}

QCoro::Task<void> SupabaseHelper::signUp(QString email, QString password) {
    // Trimmed before the checks, so the address that is validated, stored and named in the
    // messages is the same one.
    email = email.trimmed();
    if (const auto refusal = emailRefusal(email)) throw HostedDbError(*refusal);
    if (const auto refusal = passwordRefusal(email, password)) throw HostedDbError(*refusal);
    Params params;
    params.add(email, "email");
    // Tested separately because the password never passes through Params::add, which makes this
    // check for the other texts.
    if (password.contains(QChar(u'\0')))
        throw HostedDbError(QStringLiteral("La contraseña contiene un carácter nulo."));
    // Only the salted slow hash leaves this process; the password itself is never sent or kept.
    params.storage.push_back(PasswordStorage::protect(hashPassword(password)).toUtf8());
    // The hash was appended to `storage` directly, so its flag must be added by hand; it becomes
    // $2, after the e-mail.
    params.isNull.push_back(false);
    // There is no prior query for the address: the unique index decides, so of two simultaneous
    // sign-ups with the same e-mail the server refuses one, and run() turns that into the message
    // below.
    const PgConnPtr conn = co_await openAccounts();
    co_await run(conn.get(), kInsertAccount, params,
                 QStringLiteral("Ya existe una cuenta con el correo %1.").arg(email));
}

namespace {

// Builds a text of the form user@host:5432/database for display, leaving the password out.
// Settings that are incomplete or not valid give none instead of an error.
std::optional<QString> addressIn(const InstallationSettings& ajustes) {
    try {
        const ConnectionSettings s = readSettings(ajustes);
        return QStringLiteral("%1@%2:%3/%4")
            .arg(QString::fromUtf8(s.user), QString::fromUtf8(s.host), QString::fromUtf8(s.port),
                 QString::fromUtf8(s.database));
    } catch (const HostedDbError&) {
        return std::nullopt;
    }
}

}  // namespace

// Only reads the settings again; it opens no connection, so an address returned here says nothing
// about whether the server answers.
QCoro::Task<std::optional<QString>> SupabaseHelper::serverAddressAside() {
    const InstallationSettings ajustes = co_await InstallationSettings::readAgainAside();
    co_return addressIn(ajustes);
}

QCoro::Task<void> SupabaseHelper::ping() {
    // Uses connect() rather than open(), so testing the connection creates no table. Success is
    // simply returning; a failure arrives as HostedDbError.
    const PgConnPtr conn = co_await connect();
    co_await run(conn.get(), kPing);
}
