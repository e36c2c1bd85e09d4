/*
 * Keeps request notes and accounts in a hosted PostgreSQL database through libpq. Each operation
 * that reaches the server opens its own connection from the installation settings, runs its
 * statements and closes it when the owning pointer goes out of scope, so calls share no session.
 * Input is checked before connecting, and values travel as numbered parameters, apart from the SQL
 * text. Refusals and server errors are thrown as HostedDbError with a message fit for a dialog.
 * The operations are coroutines without a co_await inside, so libpq blocks the thread that runs
 * them.
 */
#include "service/supabase_helper.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <memory>

#include "helper/password_storage.h"
#include "utils/installation_settings.h"
#include "utils/json_text.h"
#include "utils/password_hash.h"

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr char kConnectTimeoutSeconds[] = "5";
// Sent as a startup option, so it holds for every statement of the session: after 15000 ms the
// server cancels the statement and run() reports it as a rejected operation.
constexpr char kStatementTimeout[] = "-c statement_timeout=15000";
// SQLSTATE of a primary key already taken.
constexpr char kUniqueViolation[] = "23505";

// to_regclass yields NULL for a missing table instead of an error, so this returns one row in
// either case, read as the text "t" or "f".
constexpr char kTableExists[] = "SELECT to_regclass('request_notes') IS NOT NULL";
constexpr char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS request_notes ("
    "id BIGINT PRIMARY KEY, title TEXT, note TEXT, status TEXT, created_at TIMESTAMPTZ, usuario TEXT NOT "
    "NULL)";
// The date travels as whole milliseconds since the epoch, which spares the reader the server's
// date format and time zone: 1.2345 s becomes 1234, rounded down. getRequests reads the columns by
// position, so their order here must match it.
constexpr char kSelectAll[] =
    "SELECT id, title, note, status, floor(extract(epoch FROM created_at) * 1000)::bigint "
    "FROM request_notes ORDER BY id";
// run() declares no parameter types, so the casts tell the server how to read the text of the id
// and the date. The order of $1 to $6 is the order in which addRequest fills its Params.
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
// The violation this index raises on an insert is what signUp reports as an account that already
// exists.
constexpr char kAccountsEmailIndex[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS accounts_email_key ON accounts (lower(email))";
constexpr char kInsertAccount[] = "INSERT INTO accounts (email, password_hash) VALUES ($1, $2)";
constexpr char kPing[] = "SELECT 1";

// Built on first use, so it can be set at any point of start-up. Until then it is an empty
// function, which addRequest treats as nobody signed in.
SupabaseHelper::CurrentUserProvider& currentUserProvider() {
    static SupabaseHelper::CurrentUserProvider provider;
    return provider;
}

// A failed connection attempt also returns an object that has to be released with PQfinish, so the
// pointer owns it before its status is looked at.
struct ConnectionCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultClearer {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;
using Result = std::unique_ptr<PGresult, ResultClearer>;

// libpq's messages end with a line break and may span lines; one line reads better in a dialog.
QString pgMessage(const char* text) {
    return QString::fromUtf8(text).simplified();
}

// No name lookup is made: apart from "localhost", only a literal IP address can count as loopback.
// Any other host name parses to a null address and is taken as remote, which makes TLS the default
// for it.
bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Owns the bytes that connect() hands to libpq as bare pointers, so it must live until the
// connection call returns. hasPassword tells a password that is not set from one that is empty.
struct ConnectionSettings {
    QByteArray host, port, database, user, password, sslMode;
    bool hasPassword = false;
};

[[noreturn]] void notConfigured(const char* key) {
    throw HostedDbError(QStringLiteral("La base de datos alojada no está configurada: falta %1 en la "
                                       "configuración de instalación.")
                            .arg(QLatin1String(key)));
}

ConnectionSettings readSettings() {
    const InstallationSettings& s = InstallationSettings::instance();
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
        // An explicit mode replaces the default chosen above but has to be one that libpq knows; a
        // misspelt one stops here, with the setting's name and the accepted values in the message.
        static const QStringList known{"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
        if (!known.contains(sslMode)) {
            throw HostedDbError(
                QStringLiteral("La configuración de instalación %1 debe ser uno de: %2.")
                    .arg(QLatin1String(InstallationSettings::kHostedDbSslMode), known.join(", ")));
        }
        out.host = host->toUtf8();
        out.port = QByteArray::number(s.hostedDbPort().value_or(5432));
        out.database = database->toUtf8();
        out.user = user->toUtf8();
        out.hasPassword = password.has_value();
        if (password) out.password = password->toUtf8();
        out.sslMode = sslMode.toUtf8();
    } catch (const HostedDbError&) {
        // Passed on untouched, so that a message which already names the faulty setting is not
        // wrapped by the general one below.
        throw;
    } catch (const std::exception& e) {
        throw HostedDbError(QStringLiteral("La configuración de la base de datos alojada no es válida: ") +
                            QString::fromUtf8(e.what()));
    }
    return out;
}

Connection connect() {
    const ConnectionSettings s = readSettings();
    // Keys and values are parallel arrays matched by index: a new option needs an entry at the
    // same position in both, ahead of the null that ends each.
    std::vector<const char*> keys{"host",           "port",
                                  "dbname",         "user",
                                  "sslmode",        "connect_timeout",
                                  "options",        "application_name",
                                  "client_encoding"};
    std::vector<const char*> values{s.host.constData(),
                                    s.port.constData(),
                                    s.database.constData(),
                                    s.user.constData(),
                                    s.sslMode.constData(),
                                    kConnectTimeoutSeconds,
                                    kStatementTimeout,
                                    "kestrova",
                                    "UTF8"};
    // Left out when not set, not sent empty, so libpq can still find a password in its own
    // sources, such as its password file.
    if (s.hasPassword) {
        keys.push_back("password");
        values.push_back(s.password.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // expand_dbname 0: the database name is a name, never read as a connection string.
    Connection conn(PQconnectdbParams(keys.data(), values.data(), 0));
    if (!conn)
        throw HostedDbError(QStringLiteral("No se pudo conectar con la base de datos alojada: sin memoria."));
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        throw HostedDbError(QStringLiteral("No se pudo conectar con la base de datos alojada: ") +
                            pgMessage(PQerrorMessage(conn.get())));
    }
    // The server's notices would go to stderr; nothing here needs them.
    PQsetNoticeProcessor(
        conn.get(), [](void*, const char*) {}, nullptr);
    return conn;
}

// A text parameter; none is SQL NULL. libpq takes C strings, so a NUL inside a text would cut it short.
struct Params {
    // The two vectors grow together, one entry per parameter. The flag is needed because an empty
    // QByteArray still gives a valid pointer to "", which would store empty text where NULL was
    // meant.
    std::vector<QByteArray> storage;
    std::vector<bool> isNull;

    void add(const std::optional<QString>& text, const char* what) {
        if (text && text->contains(QChar(u'\0')))
            throw HostedDbError(
                QStringLiteral("El campo %1 de la nota de solicitud contiene un carácter nulo.")
                    .arg(QLatin1String(what)));
        storage.push_back(text ? text->toUtf8() : QByteArray());
        isNull.push_back(!text);
    }
    void add(int64_t value) {
        storage.push_back(QByteArray::number(static_cast<qlonglong>(value)));
        isNull.push_back(false);
    }
    // The pointers lead into storage, so they hold only while this object lives and gains no
    // further parameter.
    std::vector<const char*> pointers() const {
        std::vector<const char*> out;
        for (size_t i = 0; i < storage.size(); ++i)
            out.push_back(isNull[i] ? nullptr : storage[i].constData());
        return out;
    }
};

// `onDuplicate` is the message for a key that is already stored.
Result run(PGconn* conn, const char* sql, const Params& params = {}, const QString& onDuplicate = {}) {
    const std::vector<const char*> values = params.pointers();
    // Null lengths and formats mean that the parameters are C strings, and the last 0 asks for
    // results as text, which is why callers compare with "t" or parse digits.
    Result result(PQexecParams(conn, sql, int(values.size()), nullptr,
                               values.empty() ? nullptr : values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;

    // Looked at before the SQLSTATE, so a dropped connection is reported as such and not as a
    // statement the server rejected.
    if (PQstatus(conn) == CONNECTION_BAD) {
        throw HostedDbError(QStringLiteral("Se perdió la conexión con la base de datos alojada: ") +
                            pgMessage(PQerrorMessage(conn)));
    }
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    // Only callers that pass a message get the friendly wording: adding a note whose id 7 is taken
    // says that 7 exists, while a violation elsewhere falls through to the server's own text.
    if (state && qstrcmp(state, kUniqueViolation) == 0 && !onDuplicate.isEmpty())
        throw HostedDbError(onDuplicate);
    throw HostedDbError(QStringLiteral("La base de datos alojada rechazó la operación: ") +
                        pgMessage(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn)));
}

// The connection of one call, with the notes table in place.
Connection open() {
    Connection conn = connect();
    Result exists = run(conn.get(), kTableExists);
    // Only a missing table is created: a role that may not create tables still reaches an existing one.
    if (qstrcmp(PQgetvalue(exists.get(), 0, 0), "t") != 0) run(conn.get(), kCreateTable);
    return conn;
}

// Separate from open() so that work on notes never needs or creates the accounts table, and
// signing up never touches the notes.
Connection openAccounts() {
    Connection conn = connect();
    Result exists = run(conn.get(), kAccountsExist);
    if (qstrcmp(PQgetvalue(exists.get(), 0, 0), "t") != 0) {
        run(conn.get(), kCreateAccounts);
        run(conn.get(), kAccountsEmailIndex);
    }
    return conn;
}

// PQgetvalue gives an empty string for NULL as well, so the null test has to come first to keep
// "no value" apart from "empty text".
std::optional<QString> textAt(const PGresult* r, int row, int column) {
    if (PQgetisnull(r, row, column)) return std::nullopt;
    return QString::fromUtf8(PQgetvalue(r, row, column));
}

// An UPDATE or DELETE that matches no row succeeds in SQL; only the affected-row count, which
// libpq gives as text, shows that the id does not exist.
void requireOneRow(const Result& r, int64_t id) {
    if (qstrcmp(PQcmdTuples(r.get()), "0") == 0)
        throw HostedDbError(QStringLiteral("No existe la nota de solicitud %1.").arg(id));
}

// Counts UTF-16 units, not bytes, and a note of exactly the maximum length passes.
void requireNoteSize(const std::optional<QString>& note) {
    if (note && note->size() > SupabaseHelper::kMaxNoteChars)
        throw HostedDbError(
            QStringLiteral("La nota es demasiado grande para guardarla (%1 caracteres; máximo %2).")
                .arg(note->size())
                .arg(SupabaseHelper::kMaxNoteChars));
}

// An absent status passes, since the column allows NULL; a present one must match exactly, case
// included.
void requireStatus(const std::optional<QString>& status) {
    if (status && !SupabaseHelper::statuses().contains(*status)) {
        throw HostedDbError(
            QStringLiteral("El estado \"%1\" no es válido para una nota de solicitud; debe ser "
                           "uno de: %2.")
                .arg(*status, SupabaseHelper::statuses().join(", ")));
    }
}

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
    const auto createdAt = request.find("created_at");
    // A date that was given but left no createdAt is refused; otherwise the note would be stored
    // with a NULL date and the caller would not learn of it.
    if (createdAt != request.end() && !createdAt->is_null() && !note.createdAt)
        throw HostedDbError(
            QStringLiteral("La nota de solicitud no es válida: \"created_at\" no es una fecha ISO-8601."));
    requireStatus(note.status);
    return note;
}

}  // namespace

void SupabaseHelper::setCurrentUserProvider(CurrentUserProvider provider) {
    currentUserProvider() = std::move(provider);
}

const QStringList& SupabaseHelper::statuses() {
    // These spellings are the stored values. Changing one makes requireStatus refuse notes that
    // still carry the old text, although getRequests lists rows without checking their status.
    static const QStringList all{"Draf", "Hold", "Process", "Finish"};
    return all;
}

QCoro::Task<std::vector<RequestModel>> SupabaseHelper::getRequests() {
    Connection conn = open();
    Result rows = run(conn.get(), kSelectAll);
    std::vector<RequestModel> out;
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
        RequestModel r;
        r.id = QByteArray(PQgetvalue(rows.get(), i, 0)).toLongLong();
        r.title = textAt(rows.get(), i, 1);
        r.note = textAt(rows.get(), i, 2);
        r.status = textAt(rows.get(), i, 3);
        // A NULL date leaves createdAt empty; otherwise the milliseconds are an absolute instant,
        // turned into this machine's local time for display.
        if (!PQgetisnull(rows.get(), i, 4))
            r.createdAt =
                QDateTime::fromMSecsSinceEpoch(QByteArray(PQgetvalue(rows.get(), i, 4)).toLongLong())
                    .toLocalTime();
        out.push_back(std::move(r));
    }
    co_return out;
}

QCoro::Task<void> SupabaseHelper::addRequest(nlohmann::ordered_json request) {
    const RequestModel note = readRequest(request);
    requireNoteSize(note.note);
    // Asked on every insert, so the note carries whoever is signed in at that moment. A missing or
    // blank user is refused before connecting, as the usuario column accepts no NULL.
    const auto& provider = currentUserProvider();
    const std::optional<QString> usuario = provider ? provider() : std::nullopt;
    if (!usuario || usuario->trimmed().isEmpty())
        throw HostedDbError(QStringLiteral("Inicie sesión para guardar una nota de solicitud."));

    Params params;
    params.add(note.id);
    params.add(note.title, "title");
    params.add(note.note, "note");
    params.add(note.status, "status");
    // Sent in UTC with its zone, so the server's own time zone plays no part.
    params.add(note.createdAt ? std::optional<QString>(isoDateTime(note.createdAt->toUTC())) : std::nullopt,
               "created_at");
    params.add(usuario, "usuario");
    Connection conn = open();
    run(conn.get(), kInsert, params,
        QStringLiteral("Ya existe una nota de solicitud con el id %1.").arg(note.id));
    co_return;
}

QCoro::Task<void> SupabaseHelper::renameRequest(int64_t id, QString title) {
    // Trimming serves the check only: a title of spaces is refused, but an accepted one is stored
    // with its outer spaces.
    if (title.trimmed().isEmpty())
        throw HostedDbError(QStringLiteral("El título de la nota de solicitud no puede estar vacío."));
    Params params;
    params.add(id);
    params.add(title, "title");
    Connection conn = open();
    requireOneRow(run(conn.get(), kRename, params), id);
    co_return;
}

QCoro::Task<void> SupabaseHelper::updateRequest(int64_t id, QString note, QString status) {
    // The status is mandatory here, unlike in addRequest: a QString always arrives as a present
    // value, so an empty one is refused. An empty note is accepted and stored as empty text, not
    // NULL.
    requireStatus(status);
    requireNoteSize(note);
    Params params;
    params.add(id);
    params.add(note, "note");
    params.add(status, "status");
    Connection conn = open();
    requireOneRow(run(conn.get(), kUpdate, params), id);
    co_return;
}

QCoro::Task<void> SupabaseHelper::removeRequest(int64_t id) {
    Params params;
    params.add(id);
    Connection conn = open();
    // Removing a note that is already gone is an error, so a second call with the same id throws.
    requireOneRow(run(conn.get(), kDelete, params), id);
    co_return;
}

std::optional<QString> SupabaseHelper::emailRefusal(const QString& email) {
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s.]+$"));
    if (!shape.match(email).hasMatch()) return QStringLiteral("El correo \"%1\" no es válido.").arg(email);
    return std::nullopt;
}

// Returns the first reason found, or none when the password is acceptable. The length test comes
// first and counts UTF-16 units; letters and digits of any script count.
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
    // Names of one or two characters are skipped, as they would turn up in passwords by chance.
    // With the name "luna", "miLUNA2024" is refused because case is ignored.
    if (name.size() >= 3 && password.contains(name, Qt::CaseInsensitive))
        return weak + QStringLiteral("no puede contener el nombre del correo.");
    return std::nullopt;
}

QCoro::Task<void> SupabaseHelper::signUp(QString email, QString password) {
    // Trimmed before anything else, so the checks, the stored row and the duplicate message all
    // use the same text.
    email = email.trimmed();
    if (const auto refusal = emailRefusal(email)) throw HostedDbError(*refusal);
    if (const auto refusal = passwordRefusal(email, password)) throw HostedDbError(*refusal);
    Params params;
    params.add(email, "email");
    // Checked by hand because the password does not go through Params::add, which makes this test
    // for the other texts.
    if (password.contains(QChar(u'\0')))
        throw HostedDbError(QStringLiteral("La contraseña contiene un carácter nulo."));
    // Only the salted slow hash leaves this process; the password itself is never sent or kept.
    params.storage.push_back(PasswordStorage::protect(hashPassword(password)).toUtf8());
    // Completes the entry pushed straight into storage; without its flag, pointers() would read
    // past the end of isNull.
    params.isNull.push_back(false);
    Connection conn = openAccounts();
    run(conn.get(), kInsertAccount, params,
        QStringLiteral("Ya existe una cuenta con el correo %1.").arg(email));
    co_return;
}

// Describes the configured server without connecting and leaves the password out. Settings that
// cannot be used give none instead of an error.
std::optional<QString> SupabaseHelper::serverAddress() {
    try {
        const ConnectionSettings s = readSettings();
        // One arg() call with all four texts replaces the markers in a single pass, so a "%1"
        // inside a user or database name stays as it is.
        return QStringLiteral("%1@%2:%3/%4")
            .arg(QString::fromUtf8(s.user), QString::fromUtf8(s.host), QString::fromUtf8(s.port),
                 QString::fromUtf8(s.database));
    } catch (const HostedDbError&) {
        return std::nullopt;
    }
}

QCoro::Task<void> SupabaseHelper::ping() {
    // Uses connect() and not open(), so testing the connection never creates a table; the query
    // then shows that the server also answers statements after the login.
    Connection conn = connect();
    run(conn.get(), kPing);
    co_return;
}
