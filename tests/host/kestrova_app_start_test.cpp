// The real host program with the real application library, started as the user would, offscreen
// and in a home folder of its own. The back-end address of its installation settings is a small
// server of the test's: the first connectivity pass of the root view probes it, which tells the
// test that the root view is up.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "model/collections.h"
#include "model/schema.h"
#include "support/db_fixture.h"
#include "support/test_env.h"

namespace kestrova_app_start_test {

using kestrova::test::spinUntil;

// Answers every request with an empty 200 and keeps the request lines.
class ProbeServer : public QTcpServer {
  public:
    ProbeServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->readAll();
                    requests << QString::fromLatin1(head.left(head.indexOf('\r')));
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QStringList requests;
};

class KestrovaAppStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(probe.isListening());
        QFile settings(settingsPath());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QStringLiteral("[general]\nprofile=sandbox\n[backend]\nbaseUrl=http://127.0.0.1:%1\n")
                           .arg(probe.serverPort())
                           .toUtf8());
        settings.close();
        QFile::setPermissions(settingsPath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    QString settingsPath() const { return home.filePath("kestrova.ini"); }
    QString databasePath() const { return home.filePath("Documents/default.sqlite"); }
    QString logPath() const { return home.filePath(".local/share/Kestrova/kestrova/logs/app.log"); }

    void start() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        for (const auto& [name, sub] :
             std::vector<std::pair<QString, QString>>{{"XDG_CONFIG_HOME", ".config"},
                                                      {"XDG_DATA_HOME", ".local/share"},
                                                      {"XDG_CACHE_HOME", ".cache"},
                                                      {"XDG_STATE_HOME", ".local/state"}})
            environment.insert(name, home.filePath(sub));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("KESTROVA_SETTINGS", settingsPath());
        process.setProcessEnvironment(environment);
        process.setProgram(QStringLiteral(KESTROVA_HOST_PROGRAM));
        // The host's arguments have no effect on the application.
        process.setArguments({"--close-when-shown", "/selling"});
        process.start();
        ASSERT_TRUE(process.waitForStarted());
    }
    // Ends the program as the session would, and gives its exit code.
    int close() {
        process.terminate();
        EXPECT_TRUE(process.waitForFinished(60000)) << "the program did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }
    bool rootViewUp() {
        return spinUntil([&] { return !probe.requests.isEmpty(); }, std::chrono::seconds(60));
    }

    QStringList tables() const { return tablesOf(databasePath()); }
    int paymentTypes() const {
        sqlite3* db = nullptr;
        int count = -1;
        if (sqlite3_open_v2(QFile::encodeName(databasePath()).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, "SELECT count(*) FROM \"TipoPagoModel\"", -1, &stmt, nullptr);
            if (stmt && sqlite3_step(stmt) == SQLITE_ROW) count = sqlite3_column_int(stmt, 0);
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return count;
    }
    QStringList startLines() const {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(log.readAll())
            .split('\n')
            .filter(QRegularExpression("^--- App start .* ---$"));
    }

    QTemporaryDir home;
    ProbeServer probe;
    QProcess process;
};

TEST_F(KestrovaAppStartTest, StartsWithItsDatabaseAndLogAndEndsNormally) {
    start();
    ASSERT_TRUE(rootViewUp()) << "the root view never ran its connectivity pass";
    EXPECT_EQ(probe.requests.first(), "HEAD / HTTP/1.1");
    const QStringList stored = tables();
    // The records' 17, the deleted products' codes, the attempts' journal and the notices of what
    // its settling did.
    ASSERT_EQ(collectionSchemas().size(), 20u);
    for (const SchemaInfo* schema : collectionSchemas())
        EXPECT_TRUE(stored.contains(schema->name())) << schema->name().toStdString();
    EXPECT_EQ(paymentTypes(), 5);
    EXPECT_EQ(startLines().size(), 1);
    EXPECT_EQ(close(), 0);

    // The next start finds everything in place and seeds nothing.
    probe.requests.clear();
    start();
    ASSERT_TRUE(rootViewUp());
    EXPECT_EQ(paymentTypes(), 5);
    EXPECT_EQ(startLines().size(), 2);
    EXPECT_EQ(close(), 0);
}

TEST_F(KestrovaAppStartTest, AFailedStartTellsWhyAndEndsWithOne) {
    // A file where the documents folder should be: the database cannot be made.
    QFile blocker(home.filePath("Documents"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    start();
    QByteArray errors;
    ASSERT_TRUE(spinUntil(
        [&] {
            errors += process.readAllStandardError();
            // The reason follows on the same line: wait for the line's end, not its first words.
            const qsizetype told = errors.indexOf("Kestrova no pudo iniciarse");
            return told >= 0 && errors.indexOf('\n', told) >= 0;
        },
        std::chrono::seconds(60)))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QFile::encodeName(home.filePath("Documents")))) << errors.toStdString();
    EXPECT_TRUE(probe.requests.isEmpty()) << "no root view after a failed start";
    // Closing the message box (here through the session's end) ends the process with 1.
    EXPECT_EQ(close(), 1);
}

}  // namespace kestrova_app_start_test
