#pragma once

// The PostgreSQL servers that scripts/test.sh starts for the hosted-database tests, announced in
// KESTROVA_TEST_PG_* variables. Each test program works in a database of its own on them, so test
// programs running side by side never see each other's notes.
//
// Without the variables a test that needs a server is skipped, except under CI=true, where it fails:
// a CI run must never pass without having reached the server.

#include <libpq-fe.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

#include "utils/installation_settings.h"

namespace kestrova::test {

struct PgServer {
    QString host;
    int port = 0;
    QString database;  // the one the test script made; test programs make their own beside it
    QString user;
    QString password;
};

inline bool inCi() {
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

// The main server, or the spare one that a test may stop (`portVariable` KESTROVA_TEST_PG_SPARE_PORT).
inline std::optional<PgServer> testPgServer(const char* portVariable = "KESTROVA_TEST_PG_PORT") {
    PgServer s;
    s.host = qEnvironmentVariable("KESTROVA_TEST_PG_HOST");
    s.port = qEnvironmentVariable(portVariable).toInt();
    s.database = qEnvironmentVariable("KESTROVA_TEST_PG_DATABASE");
    s.user = qEnvironmentVariable("KESTROVA_TEST_PG_USER");
    s.password = qEnvironmentVariable("KESTROVA_TEST_PG_PASSWORD");
    if (s.host.isEmpty() || s.port == 0 || s.database.isEmpty() || s.user.isEmpty()) return std::nullopt;
    return s;
}

// In a test body or SetUp: skips (locally) or fails (under CI=true) when there is no server.
#define KESTROVA_REQUIRE_PG_SERVER(server, what)                                                 \
    do {                                                                                         \
        if (!(server)) {                                                                         \
            if (::kestrova::test::inCi()) FAIL() << what << " is not set: run scripts/test.sh";  \
            GTEST_SKIP() << what << " is not set: run scripts/test.sh for the PostgreSQL tests"; \
        }                                                                                        \
    } while (0)

struct PgConnCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct PgResultCloser {
    void operator()(PGresult* r) const { PQclear(r); }
};

// Runs one statement as the test role with bound parameters; gives the rows' first column (NULL as
// "<null>"), or an error text beginning with "ERROR: ".
inline QStringList pgQuery(const PgServer& s, const QString& database, const char* sql,
                           const std::vector<QByteArray>& params = {}) {
    const QByteArray host = s.host.toUtf8(), port = QByteArray::number(s.port), db = database.toUtf8(),
                     user = s.user.toUtf8(), password = s.password.toUtf8();
    const char* keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", nullptr};
    const char* values[] = {host.constData(), port.constData(),     db.constData(),
                            user.constData(), password.constData(), "5",
                            nullptr};
    std::unique_ptr<PGconn, PgConnCloser> conn(PQconnectdbParams(keys, values, 0));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        return {QStringLiteral("ERROR: ") + QString::fromUtf8(PQerrorMessage(conn.get()))};
    PQsetNoticeProcessor(
        conn.get(), [](void*, const char*) {}, nullptr);
    std::vector<const char*> p;
    for (const auto& v : params) p.push_back(v.constData());
    std::unique_ptr<PGresult, PgResultCloser> r(PQexecParams(
        conn.get(), sql, int(p.size()), nullptr, p.empty() ? nullptr : p.data(), nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        return {QStringLiteral("ERROR: ") + QString::fromUtf8(PQresultErrorMessage(r.get()))};
    QStringList out;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        out << (PQgetisnull(r.get(), i, 0) ? QStringLiteral("<null>")
                                           : QString::fromUtf8(PQgetvalue(r.get(), i, 0)));
    return out;
}

// A database of this test program's own on the server, made on first use and dropped at exit.
inline QString ownDatabase(const PgServer& s) {
    static QString name;
    if (!name.isEmpty()) return name;
    name = QStringLiteral("kestrova_t%1").arg(QCoreApplication::applicationPid());
    // Names cannot be bound; this one is made of digits and letters only.
    pgQuery(s, s.database, ("DROP DATABASE IF EXISTS " + name).toUtf8().constData());
    const QStringList made = pgQuery(s, s.database, ("CREATE DATABASE " + name).toUtf8().constData());
    EXPECT_TRUE(made.isEmpty()) << made.join(' ').toStdString();
    static const PgServer server = s;
    std::atexit(
        [] { pgQuery(server, server.database, ("DROP DATABASE IF EXISTS " + name).toUtf8().constData()); });
    return name;
}

// Makes an owner-only installation settings file holding `text` the settings of this process.
// Each call writes a file of its own: Qt's settings cache would not notice a same-size rewrite.
inline void useInstallationSettings(const QByteArray& text) {
    static QTemporaryDir dir;
    static int written = 0;
    const QString path = dir.path() + QStringLiteral("/kestrova-%1.ini").arg(++written);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner));
    file.write(text);
    file.close();
    InstallationSettings::reloadForTesting(path);
}

// The hosted database of the installation settings becomes `database` on `s`.
inline void useHostedDb(const PgServer& s, const QString& database) {
    useInstallationSettings(QStringLiteral("[general]\nprofile=production\n[hosteddb]\nhost=%1\nport=%2\n"
                                           "database=%3\nuser=%4\npassword=%5\n")
                                .arg(s.host)
                                .arg(s.port)
                                .arg(database, s.user, s.password)
                                .toUtf8());
}

}  // namespace kestrova::test
