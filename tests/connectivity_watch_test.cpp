/*
 * Tests the reachability checks and the watch that reports connectivity changes. Small local
 * servers stand for a back end that answers, stays silent or is gone, and the checks run against
 * their addresses, given directly or through a settings file. The watch is tested with an injected
 * check and a short polling interval; it compares each result with the shared isDeviceConnected
 * flag and emits changed when they differ. It does not write the flag here, so the test does that
 * in place of the pass.
 */
#include "connectivity_watch.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "support/test_env.h"
#include "utils/installation_settings.h"
#include "utils/online_flag.h"

namespace connectivity_watch_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

// A server on 127.0.0.1 that answers every request with `status`, or never answers when it is 0.
class AnsweringServer : public QTcpServer {
  public:
    explicit AnsweringServer(int status) {
        connect(this, &QTcpServer::newConnection, this, [this, status] {
            // One newConnection signal may cover several waiting connections, so the loop takes
            // them until none is left.
            while (QTcpSocket* socket = nextPendingConnection()) {
                if (status == 0) continue;  // keeps the connection open and silent
                connect(socket, &QTcpSocket::readyRead, socket, [socket, status] {
                    socket->readAll();
                    socket->write(
                        QStringLiteral("HTTP/1.1 %1 X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                            .arg(status)
                            .toLatin1());
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free port, which url() then reads back.
        listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }
};

// A port where nothing listens.
QUrl closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

TEST(AddressReachable, AnyHttpStatusMeansTheServerIsThere) {
    // Even 404 and 503 count as reachable: the question is whether something answers, not whether
    // the request succeeded.
    for (int status : {200, 404, 503}) {
        SCOPED_TRACE(status);
        AnsweringServer server(status);
        EXPECT_TRUE(run(addressReachable(server.url())));
    }
}

TEST(AddressReachable, NoAnswerMeansUnreachable) {
    EXPECT_FALSE(run(addressReachable(closedPort())));
    AnsweringServer silent(0);
    // The silent server accepts the connection but sends nothing, so only the timeout of 200 ms
    // can end this check.
    EXPECT_FALSE(run(addressReachable(silent.url(), std::chrono::milliseconds(200))));
    // An empty address gives false as well.
    EXPECT_FALSE(run(addressReachable(QUrl())));
}

class InternetReachableTest : public ::testing::Test {
  protected:
    // The settings are shared by the whole process, so the default path is loaded again before
    // other tests use them.
    void TearDown() override { InstallationSettings::reloadForTesting(InstallationSettings::defaultPath()); }
    // Each content gets a file of its own (Qt caches a settings file by size and time).
    void useBackend(const QString& baseUrl) {
        const QString path = dir.filePath(QStringLiteral("kestrova-%1.ini").arg(++files));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[general]\nprofile=production\n[backend]\nbaseUrl=" + baseUrl + "\n").toUtf8());
        file.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        InstallationSettings::reloadForTesting(path);
    }
    QTemporaryDir dir;
    int files = 0;
};

TEST_F(InternetReachableTest, AsksTheBackEndOfTheInstallationSettings) {
    // A 401 is enough to count as online, so the check needs no login.
    AnsweringServer server(401);
    useBackend(server.url().toString());
    EXPECT_TRUE(run(internetReachable()));
    useBackend(closedPort().toString());
    EXPECT_FALSE(run(internetReachable()));
    // Not https and not on this machine: refused by the settings, so offline.
    useBackend("http://example.com");
    EXPECT_FALSE(run(internetReachable()));
}

TEST(ConnectivityWatch, WithoutThePlatformItPollsAndReportsWhatDiffersFromTheFlag) {
    isDeviceConnected().set(false);
    bool reachable = false;
    int checks = 0;
    ConnectivityWatch watch(
        [&]() -> QCoro::Task<bool> {
            ++checks;
            co_return reachable;
        },
        std::chrono::milliseconds(5), false);
    EXPECT_FALSE(watch.usesPlatform());
    int changes = 0;
    QObject::connect(&watch, &ConnectivityWatch::changed, [&] { ++changes; });

    // Several checks have run without a signal, so agreement with the flag is silent.
    ASSERT_TRUE(spinUntil([&] { return checks >= 3; }));
    EXPECT_EQ(changes, 0) << "offline, as the flag already says";
    reachable = true;
    ASSERT_TRUE(spinUntil([&] { return changes > 0; }));
    // The pass that the change starts writes the flag; from then on the polls agree with it.
    isDeviceConnected().set(true);
    const int seen = changes;
    const int checked = checks;
    ASSERT_TRUE(spinUntil([&] { return checks >= checked + 3; }));
    // One more change is allowed, for a poll that was already under way when the flag was set.
    EXPECT_LE(changes, seen + 1);
    const int settled = changes;
    // The first three checks after the flag was set let a late signal arrive; the next three must
    // add none.
    ASSERT_TRUE(spinUntil([&] { return checks >= checked + 6; }));
    EXPECT_EQ(changes, settled);
    // Puts the process-wide flag back to the value this test started with.
    isDeviceConnected().set(false);
}

}  // namespace connectivity_watch_test
