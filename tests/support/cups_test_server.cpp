/*
 * Runs a private cupsd out of a folder made under /tmp, with print queues that end in plain files.
 * The constructor only makes the folder; start() writes the configuration for the given queues,
 * launches the scheduler and polls its socket until a connection succeeds. stop() ends the
 * process, and the destructor calls it before it deletes the folder. The folder path ties the
 * parts together: the socket, the spool, the logs, the queue descriptions and the output files are
 * all derived from it.
 */
#include "support/cups_test_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <stdlib.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace kestrova::test {

namespace {

// Given explicit folders, findExecutable searches those alone and not PATH, which for an ordinary
// user often lacks the sbin folders. An empty result means that no cupsd was found.
QString cupsdProgram() {
    return QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/sbin", "/usr/local/sbin"});
}

// A raw queue on a file: device runs no process at all, so nothing would reach the file: each
// queue has this description, whose one filter (CUPS's own gziptoany) copies the document unchanged.
QString ppd(const QString& model) {
    // One arg() call replaces every %1, so the model name fills all four name fields.
    return QString(R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KESTROVA.PPD"
*Manufacturer: "Kestrova"
*Product: "(%1)"
*ModelName: "%1"
*ShortNickName: "%1"
*NickName: "%1"
*PSVersion: "(3010.000) 0"
*cupsVersion: 2.4
*cupsFilter2: "application/pdf application/vnd.cups-raw 0 gziptoany"
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: ""
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)PPD")
        .arg(model.isEmpty() ? QString("Kestrova test printer") : model);
}

void writeFile(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.toUtf8());
}

// cupsd runs its jobs as this user; as root it must be another one.
QString jobUser() {
    if (geteuid() == 0) return "lp";
    // getpwuid gives null for a user id without a passwd entry, as can happen in a container; the
    // bare number then stands in for the name.
    const passwd* user = getpwuid(geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(geteuid());
}

QString jobGroup() {
    if (geteuid() == 0) return "lp";
    const group* g = getgrgid(getegid());
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(getegid());
}

}  // namespace

std::optional<QString> CupsTestServer::unavailableReason() {
    if (cupsdProgram().isEmpty()) return QString("cupsd is not installed (Debian package \"cups\")");
    if (geteuid() == 0 && !getpwnam("lp")) return QString("there is no user \"lp\" for cupsd's jobs");
    return std::nullopt;
}

CupsTestServer::CupsTestServer(std::vector<Queue> queues) : _queues(std::move(queues)) {
    // Short (the socket path must stay under 108 bytes) and reachable by the job user, which
    // QTemporaryDir's owner-only folders are not.
    char pattern[] = "/tmp/kestrova-cups-XXXXXX";
    // mkdtemp replaces the X's in the array itself, so `pattern` holds the real path afterwards.
    // When it fails, _root stays empty, which start() reports as an error.
    if (mkdtemp(pattern)) _root = QString::fromLocal8Bit(pattern);
}

CupsTestServer::~CupsTestServer() {
    // The scheduler must be gone first, since it keeps writing to its logs and spool in this
    // folder.
    stop();
    if (!_root.isEmpty()) QDir(_root).removeRecursively();
}

void CupsTestServer::writeConfiguration() {
    QDir root(_root);
    for (const char* sub :
         {"conf", "conf/ppd", "conf/ssl", "spool", "spool/tmp", "cache", "state", "log", "out"})
        root.mkpath(sub);
    // The job user writes the device files and reads the spool.
    QFile::setPermissions(_root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Set explicitly because the mode given at creation is narrowed by the umask. Under root the
    // jobs run as "lp", which could not create files here otherwise.
    QFile::setPermissions(_root + "/out", everyone);

    // The socket is the sole Listen address, and the policy lets any client carry out every
    // operation without logging in.
    writeFile(_root + "/conf/cupsd.conf", QString(R"(LogLevel warn
Listen %1
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType None
PreserveJobHistory Yes
MaxJobs 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
)")
                                              .arg(socket()));
    // FileDevice Yes is what makes cupsd accept the file: addresses of the queues. The four values
    // go into one arg() call, so a percent sign inside one of them is not taken for a marker.
    writeFile(_root + "/conf/cups-files.conf",
              QString(R"(User %2
Group %3
SystemGroup %4
FileDevice Yes
ServerRoot %1/conf
RequestRoot %1/spool
TempDir %1/spool/tmp
CacheDir %1/cache
StateDir %1/state
ServerBin /usr/lib/cups
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
AccessLog %1/log/access_log
ErrorLog %1/log/error_log
PageLog %1/log/page_log
Printcap %1/state/printcap
)")
                  .arg(_root, jobUser(), jobGroup(), geteuid() == 0 ? "root" : jobGroup()));
    QString printers;
    for (const Queue& queue : _queues) {
        // The default queue is marked by its tag: a default queue "caja" opens with
        // <DefaultPrinter caja>, another with <Printer caja>. The closing tag below makes the same
        // choice.
        printers += QString("<%1 %2>\n").arg(queue.isDefault ? "DefaultPrinter" : "Printer", queue.name);
        printers += "Info " + queue.name + "\n";
        if (!queue.location.isEmpty()) printers += "Location " + queue.location + "\n";
        if (!queue.model.isEmpty()) printers += "MakeModel " + queue.model + "\n";
        printers += "DeviceURI file://" + outputFile(queue.name) + "\n";
        printers += QString("State %1\nStateTime 0\n").arg(queue.stopped ? "Stopped" : "Idle");
        printers += QString("Accepting %1\n").arg(queue.accepting ? "Yes" : "No");
        printers += "Shared No\nJobSheets none none\nOpPolicy default\nErrorPolicy retry-job\n";
        printers += QString("</%1>\n").arg(queue.isDefault ? "DefaultPrinter" : "Printer");
        // cupsd finds a queue's description by file name, so this must be the queue's name
        // exactly.
        writeFile(_root + "/conf/ppd/" + queue.name + ".ppd", ppd(queue.model));
    }
    writeFile(_root + "/conf/printers.conf", printers);
}

// `error` is written without a null check, so callers must pass a valid pointer. After a time-out
// the process is still held, and stop() or the destructor ends it.
bool CupsTestServer::start(QString* error) {
    if (_root.isEmpty()) {
        *error = "no temporary folder for the CUPS test server";
        return false;
    }
    writeConfiguration();
    _cupsd = std::make_unique<QProcess>();
    _cupsd->setProcessChannelMode(QProcess::ForwardedChannels);
    // With -f cupsd stays in the foreground, so the QProcess follows the scheduler itself and
    // stop() can signal it; a daemon would detach from it.
    _cupsd->start(cupsdProgram(),
                  {"-f", "-c", _root + "/conf/cupsd.conf", "-s", _root + "/conf/cups-files.conf"});
    if (!_cupsd->waitForStarted(10000)) {
        *error = "cupsd did not start: " + _cupsd->errorString();
        return false;
    }
    // A started process does not yet listen, hence the polling: each attempt waits up to 200 ms
    // and is followed by a 50 ms pause, for about 20 seconds in all.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (_cupsd->state() != QProcess::Running) {
            *error = "cupsd ended at start:\n" + errorLog();
            return false;
        }
        QLocalSocket probe;
        probe.connectToServer(socket());
        if (probe.waitForConnected(200)) return true;
        QThread::msleep(50);
    }
    *error = "cupsd did not answer on " + socket() + ":\n" + errorLog();
    return false;
}

void CupsTestServer::stop() {
    // Makes a call before start(), or a second call, do nothing.
    if (!_cupsd || _cupsd->state() == QProcess::NotRunning) return;
    _cupsd->terminate();
    // cupsd gets 10 seconds to end by itself before it is killed; the second wait collects the
    // killed process.
    if (!_cupsd->waitForFinished(10000)) {
        _cupsd->kill();
        _cupsd->waitForFinished(5000);
    }
}

QString CupsTestServer::errorLog() const {
    QFile log(_root + "/log/error_log");
    if (!log.open(QIODevice::ReadOnly)) return "(no error log)";
    const QByteArray text = log.readAll();
    // Keeps the last 4000 bytes, or the whole log when it is shorter.
    return QString::fromUtf8(text.right(4000));
}

}  // namespace kestrova::test
