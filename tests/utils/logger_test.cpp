#include "utils/logger.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <thread>

#include "support/test_env.h"
#include "utils/worker_thread.h"

// gtest finds a printer in the namespace of the printed type, so this one stays global.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace logger_test {

using kestrova::test::run;
using std::chrono::microseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

constexpr qint64 kLimit = 5'242'880;
const QString kTime = QStringLiteral(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?)");

QString logsDir() {
    return AppLogger::_logsDir();
}
QString logPath(const QString& name) {
    return logsDir() + u'/' + name;
}

// What is in a file now, with nothing the writer still holds.
QString readWritten(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

// What is in a file once the writer wrote what it was given.
QString readText(const QString& path) {
    AppLogger::flush();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

void writeText(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// The lines of a log file; every line must end with a line feed.
QStringList lines(const QString& name = QStringLiteral("app.log")) {
    const QString text = readText(logPath(name));
    EXPECT_TRUE(text.endsWith(u'\n')) << text.toStdString();
    QStringList result = text.split(u'\n');
    result.removeLast();
    return result;
}

bool isRecordLine(const QString& line, const QString& level, const QString& rest) {
    const QRegularExpression shape(u'^' + kTime + QStringLiteral(" \\[") + level + QStringLiteral("\\] ") +
                                   QRegularExpression::escape(rest) + u'$');
    return shape.match(line).hasMatch();
}

bool isStartLine(const QString& line) {
    static const QRegularExpression shape(
        QStringLiteral(R"(^--- App start \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}(\d{3})? ---$)"));
    return shape.match(line).hasMatch();
}

// Restarts the log with "app.log" holding exactly `size` bytes after its start line: the writer
// reads the file's size once, at opening, and counts what it writes from there. A start line is
// three characters shorter when its microseconds are whole milliseconds, so a miss is tried again.
void restartWithLogOf(qint64 size) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        AppLogger::resetForTesting();
        const qint64 startLength = AppLogger::startLine(system_clock::now()).toUtf8().size() + 1;
        ASSERT_TRUE(QFile::resize(logPath("app.log"), size - startLength));
        run(AppLogger::init());
        AppLogger::flush();
        if (QFileInfo(logPath("app.log")).size() == size) return;
    }
    FAIL() << "app.log never held " << size << " bytes after its start";
}

std::filesystem::perms modeOf(const QString& path) {
    return std::filesystem::status(QFileInfo(path).filesystemAbsoluteFilePath()).permissions() &
           std::filesystem::perms::all;
}

system_clock::time_point localTime(int year, int month, int day, int h, int m, int s, int micros) {
    const QDateTime local(QDate(year, month, day), QTime(h, m, s), Qt::LocalTime);
    return system_clock::time_point(seconds(local.toSecsSinceEpoch())) + microseconds(micros);
}

// The failure text of a task, caught inside a coroutine (a failure that escapes `run` would stall it).
QCoro::Task<QString> failureOf(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (const std::exception& error) {
        co_return errorText(error);
    }
    co_return QString();
}

class LoggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppLogger::resetForTesting();
        QDir(logsDir()).removeRecursively();
        QFile::remove(logsDir());
        run(AppLogger::init());
    }
    void TearDown() override { AppLogger::resetForTesting(); }
};

TEST_F(LoggerTest, FineWritesNothingAndInfoAndWarningWriteOneExactLineEach) {
    appLog().fine(QStringLiteral("detalle"));
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(isStartLine(lines()[0])) << lines()[0].toStdString();

    appLog().info(QStringLiteral("Factura 0000000045: autorizada"));
    appLog().warning(QStringLiteral("Sin conexión con el servicio"));
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 3);
    EXPECT_TRUE(isRecordLine(written[1], QStringLiteral("INFO"),
                             QStringLiteral("logs_kestrova: Factura 0000000045: autorizada")))
        << written[1].toStdString();
    EXPECT_TRUE(isRecordLine(written[2], QStringLiteral("WARNING"),
                             QStringLiteral("logs_kestrova: Sin conexión con el servicio")))
        << written[2].toStdString();
}

TEST_F(LoggerTest, SevereWithErrorAndStackTraceWritesTheTraceOnTheNextLines) {
    appLog().severe(QStringLiteral("No se pudo guardar la venta"), errorText(std::runtime_error("disk full")),
                    QStringLiteral("#0 agregarVenta\n#1 main"));
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 4);
    EXPECT_TRUE(isRecordLine(written[1], QStringLiteral("SEVERE"),
                             QStringLiteral("logs_kestrova: No se pudo guardar la venta | error: disk full")))
        << written[1].toStdString();
    EXPECT_EQ(written[2], QStringLiteral("#0 agregarVenta"));
    EXPECT_EQ(written[3], QStringLiteral("#1 main"));
}

TEST_F(LoggerTest, OtherLoggersShareTheRootLevelAndWriteTheirNames) {
    Logger& http = Logger::named(QStringLiteral("http"));
    EXPECT_EQ(&http, &Logger::named(QStringLiteral("http")));
    http.fine(QStringLiteral("petición"));
    http.warning(QStringLiteral("respuesta 503"));
    Logger::named(QStringLiteral("db")).shout(QStringLiteral("base dañada"));
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 3);
    EXPECT_TRUE(isRecordLine(written[1], QStringLiteral("WARNING"), QStringLiteral("http: respuesta 503")));
    EXPECT_TRUE(isRecordLine(written[2], QStringLiteral("SHOUT"), QStringLiteral("db: base dañada")));
}

TEST_F(LoggerTest, TimesAreLocalWithMicrosecondsOnlyWhenNotZero) {
    const struct {
        int micros;
        const char* iso;
        const char* start;
    } cases[] = {
        {123456, "2024-03-05T14:07:09.123456", "--- App start 2024-03-05 14:07:09.123456 ---"},
        {123000, "2024-03-05T14:07:09.123", "--- App start 2024-03-05 14:07:09.123 ---"},
        {0, "2024-03-05T14:07:09.000", "--- App start 2024-03-05 14:07:09.000 ---"},
        {5, "2024-03-05T14:07:09.000005", "--- App start 2024-03-05 14:07:09.000005 ---"},
    };
    for (const auto& c : cases) {
        const auto time = localTime(2024, 3, 5, 14, 7, 9, c.micros);
        const LogRecord record{
            time, LogLevel::WARNING, QStringLiteral("logs_kestrova"), QStringLiteral("m"), {}, {}};
        EXPECT_EQ(AppLogger::formatLine(record),
                  QString::fromLatin1(c.iso) + " [WARNING] logs_kestrova: m\n");
        EXPECT_EQ(AppLogger::startLine(time), QString::fromLatin1(c.start));
    }
}

TEST_F(LoggerTest, RotationAtTheLimitShiftsTheFilesAndDropsTheOldest) {
    writeText(logPath("app_1.log"), "uno\n");
    writeText(logPath("app_2.log"), "dos\n");
    writeText(logPath("app_3.log"), "tres\n");
    restartWithLogOf(kLimit);

    appLog().warning(QStringLiteral("después del límite"));
    AppLogger::flush();

    EXPECT_EQ(readText(logPath("app_3.log")), "dos\n");
    EXPECT_EQ(readText(logPath("app_2.log")), "uno\n");
    EXPECT_EQ(QFileInfo(logPath("app_1.log")).size(), kLimit);
    EXPECT_TRUE(readText(logPath("app_1.log")).startsWith("--- App start "));
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(isRecordLine(written[0], "WARNING", "logs_kestrova: después del límite"))
        << written[0].toStdString();
    EXPECT_EQ(QDir(logsDir()).entryList(QDir::Files).size(), 4);
    EXPECT_EQ(modeOf(logPath("app.log")),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(LoggerTest, OneByteBelowTheLimitAppendsAndTheNextRecordRotates) {
    restartWithLogOf(kLimit - 1);
    appLog().warning(QStringLiteral("a"));
    AppLogger::flush();
    EXPECT_FALSE(QFile::exists(logPath("app_1.log")));
    const qint64 grown = QFileInfo(logPath("app.log")).size();
    EXPECT_GT(grown, kLimit - 1);
    EXPECT_TRUE(readText(logPath("app.log")).endsWith("] logs_kestrova: a\n"));

    appLog().warning(QStringLiteral("b"));
    AppLogger::flush();
    EXPECT_EQ(QFileInfo(logPath("app_1.log")).size(), grown);
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(isRecordLine(written[0], "WARNING", "logs_kestrova: b"));
}

TEST_F(LoggerTest, AFailedRotationKeepsTheLineAndIsTriedAgainOnTheNextRecord) {
    ASSERT_TRUE(QDir().mkpath(logPath("app_3.log/blocked")));  // cannot be deleted as a file
    restartWithLogOf(kLimit);

    appLog().warning(QStringLiteral("guardada"));
    AppLogger::flush();
    EXPECT_FALSE(QFile::exists(logPath("app_1.log")));
    EXPECT_TRUE(readText(logPath("app.log")).endsWith("] logs_kestrova: guardada\n"));
    EXPECT_FALSE(run(failureOf(AppLogger::_checkRotation())).isEmpty());

    QDir(logPath("app_3.log")).removeRecursively();
    appLog().warning(QStringLiteral("rotada"));
    EXPECT_TRUE(readText(logPath("app_1.log")).endsWith("] logs_kestrova: guardada\n"));
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(isRecordLine(written[0], "WARNING", "logs_kestrova: rotada"));
}

TEST_F(LoggerTest, ASecondStartAppendsWithItsOwnStartLine) {
    appLog().warning(QStringLiteral("antes"));
    AppLogger::resetForTesting();
    run(AppLogger::init());
    appLog().warning(QStringLiteral("después"));

    const QStringList written = lines();
    ASSERT_EQ(written.size(), 4);
    EXPECT_TRUE(isStartLine(written[0]));
    EXPECT_TRUE(isRecordLine(written[1], "WARNING", "logs_kestrova: antes"));
    EXPECT_TRUE(isStartLine(written[2]));
    EXPECT_TRUE(isRecordLine(written[3], "WARNING", "logs_kestrova: después"));
}

TEST_F(LoggerTest, FolderAndFileAreOwnerOnlyEvenWhenTheyExistedWider) {
    using std::filesystem::perms;
    AppLogger::resetForTesting();
    QFile::setPermissions(logsDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::ExeOther);
    QFile::setPermissions(logPath("app.log"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    run(AppLogger::init());
    EXPECT_EQ(modeOf(logsDir()), perms::owner_all);
    EXPECT_EQ(modeOf(logPath("app.log")), perms::owner_read | perms::owner_write);
}

TEST_F(LoggerTest, InitFailsWhenTheLogsFolderCannotBeMade) {
    AppLogger::resetForTesting();
    QDir(logsDir()).removeRecursively();
    writeText(logsDir(), "a file where the folder should be");
    const QString failure = run(failureOf(AppLogger::init()));
    EXPECT_TRUE(failure.contains(QStringLiteral("Cannot create the logs folder"))) << failure.toStdString();
    EXPECT_NO_THROW(appLog().severe(QStringLiteral("sin archivo")));
}

TEST_F(LoggerTest, AFailingListenerNeitherThrowsNorStopsTheFile) {
    AppLogger::resetForTesting();
    const int failing = Logger::subscribe([](const LogRecord&) { throw std::runtime_error("listener"); });
    run(AppLogger::init());
    EXPECT_NO_THROW(appLog().warning(QStringLiteral("sigue")));
    Logger::unsubscribe(failing);
    const QStringList written = lines();  // two starts, then the record
    ASSERT_EQ(written.size(), 3);
    EXPECT_TRUE(isRecordLine(written[2], "WARNING", "logs_kestrova: sigue"));
}

// Holds the worker thread until released, as a long import or PDF would.
class HeldWorker {
  public:
    HeldWorker() {
        workerThread().post([gate = _gate.get_future().share()] { gate.wait(); });
    }
    ~HeldWorker() { release(); }
    void release() {
        if (_released) return;
        _released = true;
        _gate.set_value();
        workerThread().runAndWait([] {});
    }

  private:
    std::promise<void> _gate;
    bool _released = false;
};

TEST_F(LoggerTest, TheWindowsRecordsAreWrittenByTheWorkerInTheOrderTheyWereLogged) {
    HeldWorker held;
    appLog().warning(QStringLiteral("primero, en la ventana"));
    appLog().warning(QStringLiteral("segundo, en la ventana"));
    // Queued: the window's thread did not write them.
    EXPECT_FALSE(readWritten(logPath("app.log")).contains("en la ventana"));
    held.release();
    EXPECT_TRUE(readWritten(logPath("app.log")).contains("segundo, en la ventana"));

    // Another thread writes its own record at once, behind what the window had queued.
    HeldWorker heldAgain;
    appLog().warning(QStringLiteral("tercero, en la ventana"));
    std::thread([] { appLog().warning(QStringLiteral("cuarto, en otro hilo")); }).join();
    const QString written = readWritten(logPath("app.log"));
    EXPECT_TRUE(written.contains("cuarto, en otro hilo")) << written.toStdString();
    EXPECT_LT(written.indexOf("tercero, en la ventana"), written.indexOf("cuarto, en otro hilo"))
        << written.toStdString();
    heldAgain.release();
    const QStringList all = lines();
    ASSERT_EQ(all.size(), 5);
    EXPECT_TRUE(isRecordLine(all[1], "WARNING", "logs_kestrova: primero, en la ventana"));
    EXPECT_TRUE(isRecordLine(all[2], "WARNING", "logs_kestrova: segundo, en la ventana"));
    EXPECT_TRUE(isRecordLine(all[3], "WARNING", "logs_kestrova: tercero, en la ventana"));
    EXPECT_TRUE(isRecordLine(all[4], "WARNING", "logs_kestrova: cuarto, en otro hilo"));
}

// One batch that crosses the limit: the writer counts what it writes, so the record that finds the
// file at 5 MiB starts the new file, whole, and none is lost or split between the two.
TEST_F(LoggerTest, ABatchThatCrossesTheLimitRotatesAtTheRecordThatFindsItFull) {
    restartWithLogOf(kLimit - 450);
    {
        HeldWorker held;
        for (int n = 0; n < 20; ++n)
            appLog().warning(QStringLiteral("registro %1 ").arg(n, 2, 10, QChar(u'0')) + QString(60, u'x'),
                             std::nullopt, QStringLiteral("#0 traza %1").arg(n));
    }
    const QString rotated = readText(logPath("app_1.log"));
    const QString current = readText(logPath("app.log"));
    EXPECT_GE(rotated.toUtf8().size(), kLimit);
    // The last record of the full file was written while it was still below the limit.
    const qsizetype lastRecord =
        rotated.lastIndexOf(u'\n', rotated.lastIndexOf(QStringLiteral(" [WARNING] "))) + 1;
    ASSERT_GT(lastRecord, 0);
    EXPECT_LT(rotated.left(lastRecord).toUtf8().size(), kLimit);
    // Every record once, in order, each with its trace line, split between the two files.
    QStringList records;
    for (const QString& text : {rotated, current})
        for (const QString& line : text.split(u'\n'))
            if (line.contains(QStringLiteral("registro "))) records << line;
    ASSERT_EQ(records.size(), 20);
    for (int n = 0; n < 20; ++n)
        EXPECT_TRUE(records[n].contains(QStringLiteral("registro %1 ").arg(n, 2, 10, QChar(u'0'))));
    EXPECT_TRUE(current.split(u'\n').first().contains(QStringLiteral("] logs_kestrova: registro ")))
        << current.toStdString();
    EXPECT_GT(current.count(QStringLiteral("registro ")), 10);
    EXPECT_EQ(current.count(QStringLiteral("#0 traza")), current.count(QStringLiteral("registro ")));
}

// A child process logs a batch, waits until the writer has taken it, logs more and is killed: the
// batch is all in the file. Ended normally, it leaves every record it logged.
TEST(LogOnDisk, AKilledProcessLosesNoEarlierBatchAndAnEndedOneLosesNothing) {
    const struct {
        const char* mode;
        bool killed;
    } cases[] = {{"kill", true}, {"end", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        child.setProcessEnvironment(environment);
        child.start(kestrova::test::childProgram("log_kill_child"), {QString::fromLatin1(c.mode)});
        ASSERT_TRUE(child.waitForFinished(60'000)) << child.errorString().toStdString();
        const QStringList said = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
        if (c.killed)
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        else
            EXPECT_EQ(child.exitCode(), 0);
        ASSERT_GE(said.size(), 2) << said.join(u'|').toStdString();
        ASSERT_EQ(said[1], QStringLiteral("written"));
        QFile file(said[0]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << said[0].toStdString();
        const QStringList written = QString::fromUtf8(file.readAll()).split(u'\n');
        ASSERT_GE(written.size(), 501);
        EXPECT_TRUE(isStartLine(written[0]));
        for (int n = 0; n < 500; ++n)
            EXPECT_TRUE(isRecordLine(written[n + 1], "WARNING",
                                     QStringLiteral("logs_kestrova: lote 1, registro %1").arg(n)))
                << written[n + 1].toStdString();
        if (!c.killed) {
            ASSERT_EQ(written.size(), 1 + 500 + 500 + 1);
            for (int n = 0; n < 500; ++n)
                EXPECT_TRUE(isRecordLine(written[n + 501], "WARNING",
                                         QStringLiteral("logs_kestrova: lote 2, registro %1").arg(n)));
        }
    }
}

TEST(RedactSecrets, MasksSecretValuesInEveryCommonForm) {
    const QString der = QStringLiteral("MII") + QString(80, u'A') + QStringLiteral("==");
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {"Authorization: Bearer eyJhbGciOi.abc-def", "Authorization: ***"},
        {"headers {authorization: Basic dXNlcjpwYXNz, accept: application/json}",
         "headers {authorization: ***, accept: application/json}"},
        {R"({"Authorization":"Bearer abc"})", R"({"Authorization":"***"})"},
        {"token rechazado: bearer abc123== caducado", "token rechazado: bearer *** caducado"},
        {"GET /api/ventas?token=abc123&page=2", "GET /api/ventas?token=***&page=2"},
        {R"({"access_token":"eyJ.x.y","expires_in":300})", R"({"access_token":"***","expires_in":300})"},
        {R"({"password": "s3cr\"et", "usuario": "ana"})", R"({"password": "***", "usuario": "ana"})"},
        {R"(body {\"clave\":\"1234\",\"ruc\":\"8-1\"})", R"(body {\"clave\":\"***\",\"ruc\":\"8-1\"})"},
        {R"({"clave": 1234})", R"({"clave": ***})"},
        {"PASSWORD=hunter2", "PASSWORD=***"},
        {"Contraseña: ñandú", "Contraseña: ***"},
        {"Ocp-Apim-Subscription-Key: 0f1e2d3c", "Ocp-Apim-Subscription-Key: ***"},
        {R"({"subscriptionKey":"k-123"})", R"({"subscriptionKey":"***"})"},
        {"apiKey='k1' enviada", "apiKey='***' enviada"},
        {"recovery code: 998877", "recovery code: ***"},
        {"codigoRecuperacion=445566", "codigoRecuperacion=***"},
        {"certificado=MIIabc", "certificado=***"},
        {"firma " + der + " cargada", "firma *** cargada"},
        {"clave -----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY----- fin", "clave *** fin"},
        {"Venta 12 guardada: total 5.00", "Venta 12 guardada: total 5.00"},
        {"No se pudo conectar: timeout", "No se pudo conectar: timeout"},
    };
    for (const auto& c : cases) EXPECT_EQ(redactSecrets(c.input), c.expected) << c.input.toStdString();
}

TEST(RedactSecrets, MasksTheReceiverOfAnInvoiceButNotTheIssuer) {
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        // The request's JSON: texts, lists and groups of the receiver; the issuer's own stay.
        {R"({"dnombEm":"Tienda S.A.","grucEmi":{"druc":"155-2"},"gdatRec":{"cpaisRec":"PA",)"
         R"("dcorElectRec":["ana@x.pa"],"ddirecRec":"Calle 5","dnombRec":"Ana Pérez","dtfnRec":["6123-4567"],)"
         R"("itipoRec":"01","grucRec":{"ddv":"07","druc":"8-123-456","dtipoRuc":"2"},)"
         R"("gubiRec":{"dcodUbi":"0801","dprov":"Panamá"}}})",
         R"({"dnombEm":"Tienda S.A.","grucEmi":{"druc":"155-2"},"gdatRec":{"cpaisRec":"PA",)"
         R"("dcorElectRec":***,"ddirecRec":"***","dnombRec":"***","dtfnRec":***,)"
         R"("itipoRec":"01","grucRec":***,)"
         R"("gubiRec":***}})"},
        {R"(details {\"gidExt\":{\"didExt\":\"P-99\"},\"dnombRec\":\"Ana\"})",
         R"(details {\"gidExt\":***,\"dnombRec\":\"***\"})"},
        {R"({"dnombRec" : "Ana", "itipoRec": "02"})", R"({"dnombRec" : "***", "itipoRec": "02"})"},
        // The rFE document, also with a namespace prefix.
        {"<gDatRec><iTipoRec>01</iTipoRec><gRucRec><dTipoRuc>2</dTipoRuc><dRuc>8-123-456</dRuc></gRucRec>"
         "<dNombRec>Ana Pérez</dNombRec><dDirecRec>Calle 5</dDirecRec><cPaisRec>PA</cPaisRec>"
         "<dCorElectRec>ana@x.pa</dCorElectRec><dTfnRec>6123-4567</dTfnRec></gDatRec>",
         "<gDatRec><iTipoRec>01</iTipoRec><gRucRec>***</gRucRec>"
         "<dNombRec>***</dNombRec><dDirecRec>***</dDirecRec><cPaisRec>PA</cPaisRec>"
         "<dCorElectRec>***</dCorElectRec><dTfnRec>***</dTfnRec></gDatRec>"},
        {"<fe:dNombRec xml:lang=\"es\">Ana</fe:dNombRec>", "<fe:dNombRec xml:lang=\"es\">***</fe:dNombRec>"},
        {"<dNombEm>Tienda S.A.</dNombEm>", "<dNombEm>Tienda S.A.</dNombEm>"},
        // Names JSON escapes, once and inside another JSON text; a value of two characters too.
        {R"({"dnombRec":"O\"Brien","ddirecRec":"Back\\slash","dtfnRec":"Al\tB"})",
         R"({"dnombRec":"***","ddirecRec":"***","dtfnRec":"***"})"},
        {R"(body {\"dnombRec\":\"O\\\"Brien\",\"ddirecRec\":\"Back\\\\slash\",\"itipoRec\":\"01\"})",
         R"(body {\"dnombRec\":\"***\",\"ddirecRec\":\"***\",\"itipoRec\":\"01\"})"},
        {R"(body {\"dnombRec\":\"Al\"})", R"(body {\"dnombRec\":\"***\"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(redactSecrets(c.input), c.expected) << c.input.toStdString();
}

TEST(LogPersonalData, ItsValuesAreMaskedInAnyCaseAndEscapedFormWhileItLives) {
    const QString quoting =
        R"(Receptor O"BRIEN rechazado; {"error":"RUC 8-123-456 de o\"brien"} BACK\SLASH, Back\\slash, )"
        R"(AL no existe; al parecer Alberto, abc)";
    {
        const LogPersonalData receptor({"O\"Brien", "Back\\slash", "Al", "8-123-456", "abc", ""});
        // The longest first, so a value inside another leaves nothing of the longer one.
        const LogPersonalData otro({"Ana Pérez S.A."});
        const LogPersonalData corto({"Ana Pérez"});
        EXPECT_EQ(
            redactSecrets(quoting),
            R"(Receptor *** rechazado; {"error":"RUC *** de ***"} ***, ***, *** no existe; *** parecer )"
            R"(Alberto, ***)");
        EXPECT_EQ(redactSecrets("Cliente ANA PÉREZ S.A. y ana pérez"), "Cliente *** y ***");
        // Through the log writer.
        const LogRecord record{system_clock::now(),
                               LogLevel::SEVERE,
                               QStringLiteral("logs_kestrova"),
                               QStringLiteral("Rechazado: O\"BRIEN"),
                               QStringLiteral("ruc 8-123-456"),
                               std::nullopt};
        const QString line = AppLogger::formatLine(record);
        EXPECT_FALSE(line.contains("BRIEN", Qt::CaseInsensitive)) << line.toStdString();
        EXPECT_FALSE(line.contains("8-123-456")) << line.toStdString();
    }
    // Gone with the operation.
    EXPECT_EQ(redactSecrets("Receptor O\"BRIEN"), "Receptor O\"BRIEN");
}

// What a document's road registers: the receiver's own fields of its request, nothing of the issuer.
TEST(LogPersonalData, TheReceiverOfARequestIsTakenFromItsOwnFields) {
    struct Case {
        const char* name;
        const char* request;
        QString line, expected;
    };
    const Case cases[] = {
        {"a taxpayer",
         R"({"gdgen":{"gemis":{"dnombEm":"Tienda Kestrova"},"gdatRec":{"dcorElectRec":["ana@istmo.pa"],)"
         R"("ddirecRec":"Vía España","dnombRec":"Ana Pérez","dtfnRec":["6123-4567"],"itipoRec":"01",)"
         R"("grucRec":{"ddv":"07","druc":"8-123-456","dtipoRuc":"2"}}}})",
         "ANA PÉREZ 8-123-456 ANA@ISTMO.PA vía españa 6123-4567 de Tienda Kestrova, tipo 01, dv 07",
         "*** *** *** *** *** de Tienda Kestrova, tipo 01, dv 07"},
        {"a foreigner", R"({"gdgen":{"gdatRec":{"dnombRec":"John Smith","gidExt":{"didExt":"P1234567"}}}})",
         "JOHN SMITH p1234567", "*** ***"},
        {"the final consumer", R"({"gdgen":{"gdatRec":{"dnombRec":"CONSUMIDOR FINAL","itipoRec":"02"}}})",
         "Receptor CONSUMIDOR FINAL 02", "Receptor CONSUMIDOR FINAL 02"},
        {"a request without a receiver", R"({"gdgen":{"gdatRec":"Ana"}})", "Ana", "Ana"},
        {"no request at all", R"([])", "Ana", "Ana"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const LogPersonalData receptor =
                LogPersonalData::ofReceiver(nlohmann::ordered_json::parse(c.request));
            EXPECT_EQ(redactSecrets(c.line), c.expected);
        }
        EXPECT_EQ(redactSecrets(c.line), c.line);
    }
}

// A receiver with every field filled, as a document's road registers it.
const char kFullReceiver[] =
    R"({"gdgen":{"gdatRec":{"itipoRec":"01","dnombRec":"María José Peña Ríos",)"
    R"("grucRec":{"dtipoRuc":"2","druc":"8-765-4321","ddv":"55"},"gidExt":{"didExt":"PA-19283746"},)"
    R"("ddirecRec":"Calle Escondida 50, Edificio Las Brisas, Apto 12B, Bella Vista",)"
    R"("dcorElectRec":["mjpena@istmo.pa"],"dtfnRec":["6555-1234","507-265-9876"],"cpaisRec":"PA"}}})";

// What the service says about a receiver keeps its code and its wording; every part of the
// receiver it quotes is masked.
TEST(LogPersonalData, WhatAServiceQuotesOfAReceiverIsMaskedWordByWordAndDigitByDigit) {
    struct Case {
        const char* receiver;
        QString quoted, expected;
    };
    const char* const obrien = R"({"gdgen":{"gdatRec":{"dnombRec":"Aoife O\"Brien","itipoRec":"02"}}})";
    const Case cases[] = {
        {kFullReceiver, "1001: Receptor Peña invalido", "1001: Receptor *** invalido"},
        {kFullReceiver, "Receptor PENA invalido", "Receptor *** invalido"},
        {kFullReceiver, "0912: JOSÉ PEÑA no coincide con el RUC", "0912: *** *** no coincide con el RUC"},
        {kFullReceiver, "El nombre MARIA JOSE PENA RIOS no es valido", "El nombre *** no es valido"},
        {kFullReceiver, "RUC 8-765-4321 no existe; RUC 87654321 tampoco",
         "RUC *** no existe; RUC *** tampoco"},
        {kFullReceiver, "digitos 7654 del RUC y 1928 del pasaporte",
         "digitos *** del RUC y *** del pasaporte"},
        {kFullReceiver, "Telefono 65551234 invalido (+50765551234)", "Telefono *** invalido (+***)"},
        {kFullReceiver, "Telefono 507-265-9876, 2659876", "Telefono ***, ***"},
        {kFullReceiver, "Direccion Calle Escondida 50 no valida", "Direccion *** *** *** no valida"},
        {kFullReceiver, R"({"error":"Edificio \"Las Brisas\", apto 12b"})",
         R"({"error":"*** \"Las ***\", *** ***"})"},
        {kFullReceiver, "Correo MJPENA@ISTMO.PA rebotado; cuenta mjpena", "Correo *** rebotado; cuenta ***"},
        // The service's own codes and wording are no one's data.
        {kFullReceiver, "Codigo 0917: error de la direccion del receptor en 2026",
         "Codigo 0917: error de la direccion del receptor en 2026"},
        {obrien, R"(Cliente O\"Brien rechazado)", "Cliente *** rechazado"},
        {obrien, R"(Cliente O"BRIEN, AOIFE; apellido Brien)", "Cliente ***, ***; apellido ***"},
        {obrien, R"({\"msg\":\"Cliente O\\\"Brien\"})", R"({\"msg\":\"Cliente ***\"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted.toStdString());
        const LogPersonalData receptor =
            LogPersonalData::ofReceiver(nlohmann::ordered_json::parse(c.receiver));
        EXPECT_EQ(redactSecrets(c.quoted), c.expected);
        // Through the log writer, at SEVERE as the service's refusals are logged.
        const LogRecord record{system_clock::now(),
                               LogLevel::SEVERE,
                               QStringLiteral("logs_kestrova"),
                               QStringLiteral("Fallo en la emision de la factura"),
                               c.quoted,
                               std::nullopt};
        EXPECT_TRUE(AppLogger::formatLine(record).endsWith(" | error: " + c.expected + "\n"));
    }
}

// The request logged whole beside its masked receiver keeps what support must read: its date, its
// prices, the store's name, address, tax number and telephone and the product's code and wording,
// however much of them the receiver shares; the service's refusal keeps its date and amount too.
TEST(LogPersonalData, TheDocumentsOwnDataStayReadableBesideAMaskedReceiver) {
    const nlohmann::ordered_json request = nlohmann::ordered_json::parse(
        R"({"gdgen":{"dfechaEm":"2026-12-17T10:12:00-05:00",)"
        R"("gemis":{"dnombEm":"Kiosco Las Brisas S.A.","grucEmi":{"druc":"155-1612-2026","ddv":"12"},)"
        R"("ddirecEm":"Edificio Torre 12, Calle 50","dtfnEm":"507-1612"},)"
        R"("gdatRec":{"itipoRec":"01","dnombRec":"Ana Brisas","ddirecRec":"Edificio Sol 12, Calle 50",)"
        R"("dtfnRec":["6555-1234"],"grucRec":{"dtipoRuc":"2","druc":"8-750-1612","ddv":"12"}}},)"
        R"("gitem":[{"dcodProd":"7501612000012","ddescProd":"Café Sol 12 oz","dcantCodInt":"12.00",)"
        R"("gprecios":{"dprUnit":"12.500000","dvalTotItem":"150.00"}}]})");
    const LogPersonalData receptor = LogPersonalData::ofReceiver(request);
    const LogRecord record{system_clock::now(),
                           LogLevel::WARNING,
                           QStringLiteral("logs_kestrova"),
                           QStringLiteral("JSON generado:"),
                           QString::fromStdString(request.dump()),
                           std::nullopt};
    const QString line = AppLogger::formatLine(record);
    for (const char* kept :
         {"2026-12-17T10:12:00-05:00", "\"12.500000\"", "\"150.00\"", "\"12.00\"", "Kiosco Las Brisas S.A.",
          "Edificio Torre 12, Calle 50", "155-1612-2026", "507-1612", "7501612000012", "Café Sol 12 oz"})
        EXPECT_TRUE(line.contains(QString::fromUtf8(kept))) << kept << "\n" << line.toStdString();
    for (const char* masked : {"Ana", "Edificio Sol", "8-750-1612", "6555-1234"})
        EXPECT_FALSE(line.contains(QString::fromUtf8(masked))) << masked << "\n" << line.toStdString();

    EXPECT_EQ(redactSecrets("Rechazada el 2026-12-17 a las 10:12 por 12.50 (1,612.50): receptor Ana Brisas "
                            "(RUC 87501612, tel. 65551234) del Edificio Sol 12 no inscrito"),
              "Rechazada el 2026-12-17 a las 10:12 por 12.50 (1,612.50): receptor *** "
              "(RUC ***, tel. ***) del *** *** *** no inscrito");
}

// A text without accents and in folded case, as a reader would compare it.
QString plain(const QString& text) {
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (!c.isMark()) out += c;
    return out.toCaseFolded();
}

bool holdsWord(const QString& text, const QString& word) {
    const QRegularExpression expression(
        QStringLiteral("(?<![\\w])") + QRegularExpression::escape(plain(word)) + QStringLiteral("(?![\\w])"),
        QRegularExpression::UseUnicodePropertiesOption);
    return expression.match(plain(text)).hasMatch();
}

// Random pieces of a fully filled receiver, in the forms a service quotes them (capitals, no accents,
// JSON escaped, glued to digits or punctuation), never reach the log; the text around them does.
// The seed is fixed, so a failure replays.
TEST(LogPersonalData, RandomFragmentsOfAFullReceiverNeverReachTheLog) {
    constexpr unsigned kSeed = 20261216;
    std::mt19937 random(kSeed);
    const auto pick = [&random](const auto& list) {
        return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(random)];
    };
    const QStringList nameAndAddress = QStringLiteral(
                                           "María José Peña Ríos Calle Escondida 50 Edificio Brisas Apto 12B "
                                           "Bella Vista mjpena istmo")
                                           .split(u' ');
    const QStringList digits{"87654321", "19283746", "65551234", "5072659876"};
    const QString before[] = {"Rechazado: ", "Error 0917 en el campo: ", "(", "\"", "dice [", "servicio:"};
    const QString after[] = {" invalido", ")", "\" no coincide", "]", ", codigo 0601", ""};

    const LogPersonalData receptor =
        LogPersonalData::ofReceiver(nlohmann::ordered_json::parse(kFullReceiver));
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << kSeed << ", round " << round);
        QString fragment;
        QStringList words;
        if (round % 2 == 0) {
            // One to four words in a row of the name and address.
            const int count = std::uniform_int_distribution<int>(1, 4)(random);
            const int first =
                std::uniform_int_distribution<int>(0, int(nameAndAddress.size()) - count)(random);
            words = nameAndAddress.mid(first, count);
            fragment = words.join(pick(std::array{u' ', u',', u'/'}));
            switch (std::uniform_int_distribution<int>(0, 3)(random)) {
                case 0:
                    fragment = fragment.toUpper();
                    break;
                case 1:
                    fragment = plain(fragment).toUpper();
                    break;
                case 2:
                    fragment = fragment.toLower();
                    break;
                default:
                    break;
            }
        } else {
            // Four or more digits in a row of an identification or a telephone.
            const QString source = pick(digits);
            const int length = std::uniform_int_distribution<int>(4, int(source.size()))(random);
            const int first = std::uniform_int_distribution<int>(0, int(source.size()) - length)(random);
            fragment = source.mid(first, length);
            words = {fragment};
            // Glued to other digits or letters, as a prefix or a code would be.
            fragment = pick(std::array{QString(), QString("+"), QString("0"), QString("RUC")}) + fragment +
                       pick(std::array{QString(), QString("0"), QString("-"), QString("x")});
        }
        const QString head = pick(before), tail = pick(after);
        const QString line = redactSecrets(head + fragment + tail);
        for (const QString& word : words) {
            if (word.front().isDigit()) {
                for (qsizetype at = 0; at + 4 <= word.size(); ++at)
                    EXPECT_FALSE(line.contains(word.mid(at, 4))) << line.toStdString();
            } else {
                EXPECT_FALSE(holdsWord(line, word)) << word.toStdString() << " in " << line.toStdString();
            }
        }
        EXPECT_TRUE(line.startsWith(head) && line.endsWith(tail)) << line.toStdString();
    }
}

TEST(FormatLine, MasksAndEscapesMessageAndErrorButKeepsTheTraceLines) {
    const LogRecord record{system_clock::now(),
                           LogLevel::SEVERE,
                           QStringLiteral("logs_kestrova"),
                           QStringLiteral("línea 1\r\nlínea 2 password=abc"),
                           QStringLiteral("fallo\ntoken=xyz"),
                           QStringLiteral("#0 login token=xyz\n#1 main")};
    const QString line = AppLogger::formatLine(record);
    EXPECT_TRUE(
        line.endsWith(QStringLiteral("] logs_kestrova: línea 1\\r\\nlínea 2 password=*** | error: "
                                     "fallo\\ntoken=***\n#0 login token=***\n#1 main\n")))
        << line.toStdString();
}

}  // namespace logger_test
