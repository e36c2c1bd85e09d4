/*
 * Signs an invoice document by running a Java program as a child process, with a JSON request on
 * its standard input and the signed document in base64 on its standard output. firmarRfeWindows
 * has a worker thread find the archive, the runtime and the JVM options, then builds the request
 * and awaits runSigner. If the JVM ends abnormally with a shared class archive, it runs once more
 * without it, and both runs draw on one deadline. Exit code 0 leads to decodeAnswer; failures
 * raised here are std::runtime_error with a Spanish message.
 */
#include "invoice/provider/signer_invoker.h"

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStringDecoder>
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "helper/signer_certificate.h"
#include "utils/installation_settings.h"
#include "utils/logger.h"
#include "utils/worker_thread.h"

namespace {

using Json = nlohmann::ordered_json;

enum class Kind { directory, file };

// Whether `path` exists as that kind; an error other than "not there" is the file system's failure.
bool exists(const QString& path, Kind kind) {
    // The error_code overload keeps a missing path from throwing. The status then says "not
    // found", and both kind tests below answer false. Links are followed, so a link to a folder
    // counts as a folder.
    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::path(path.toStdU16String()), ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        throw std::runtime_error(QStringLiteral("No se pudo comprobar %1: %2")
                                     .arg(path, QString::fromStdString(ec.message()))
                                     .toStdString());
    return kind == Kind::directory ? std::filesystem::is_directory(status)
                                   : std::filesystem::is_regular_file(status);
}

// The option overrides the application's own folder. firmarRfeWindows fills it in before the
// worker thread starts, so there this does not ask QCoreApplication.
QString executableDir(const SignerOptions& options) {
    return options.executableDir ? *options.executableDir : QCoreApplication::applicationDirPath();
}

QString javaProgram(const QString& runtimeDir) {
#ifdef Q_OS_WIN
    return runtimeDir + QStringLiteral("/bin/java.exe");
#else
    return runtimeDir + QStringLiteral("/bin/java");
#endif
}

QString nullDevice() {
#ifdef Q_OS_WIN
    return QStringLiteral("NUL");
#else
    return QStringLiteral("/dev/null");
#endif
}

QString strictUtf8(const QByteArray& bytes, const char* stream) {
    // Stateless makes a sequence cut off at the end of the bytes an error; otherwise the decoder
    // would hold it back for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error(std::string("La ") + stream + " del firmador no es texto UTF-8 válido");
    return text;
}

// At most kSignerErrorTextLimit bytes of UTF-8, cut between characters.
QString cutErrorText(const QString& text) {
    // The limit counts UTF-8 bytes, not QString units. With a limit of 5, "añoé" adds up to 1, 3,
    // 4 and then 6 bytes, so the result is "año".
    if (text.toUtf8().size() <= kSignerErrorTextLimit) return text;
    QString out;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character of four UTF-8 bytes; it is measured and copied whole,
        // so the cut cannot fall inside it.
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString unit = text.mid(i, pair ? 2 : 1);
        bytes += unit.toUtf8().size();
        if (bytes > kSignerErrorTextLimit) break;
        out += unit;
        if (pair) ++i;
    }
    return out;
}

// The bare base64 text, or the "xmlSignedB64" text of a JSON object; line breaks do not count.
QByteArray decodeAnswer(const QString& output) {
    QString text = output.trimmed();
    // Bare base64 normally fails to parse as JSON and stays as it is. Base64 made of digits, such
    // as "1234", parses as a number, which is why the test is for an object and not for a
    // successful parse.
    const Json answer = Json::parse(text.toStdString(), nullptr, /*allow_exceptions*/ false);
    if (answer.is_object()) {
        const auto found = answer.find("xmlSignedB64");
        if (found != answer.end() && found->is_string())
            text = QString::fromStdString(found->get_ref<const std::string&>()).trimmed();
    }
    // Line breaks go first because the strict decoding below stops at any character outside the
    // base64 alphabet. An object without a "xmlSignedB64" text fails there too, since its braces
    // are still in the text.
    text.remove(u'\r').remove(u'\n');
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw std::runtime_error("La respuesta del firmador no es base64 válido");
    // An empty output decodes without error to no bytes, so it needs a test of its own.
    if (decoded.decoded.isEmpty())
        throw std::runtime_error("El firmador no devolvió ningún documento firmado");
    return *decoded;
}

}  // namespace

QString _resolveSignerArchive(const SignerOptions& options) {
    const QString archive = executableDir(options) + QStringLiteral("/signer/lib/pelmorix.jar");
    if (!exists(archive, Kind::file))
        throw std::runtime_error(QStringLiteral("No se encontró el firmador %1. Verifica el empaquetado.")
                                     .arg(archive)
                                     .toStdString());
    return archive;
}

QString _resolveRuntimeDir(const SignerOptions& options) {
    // The runtime next to the executable wins; the configured folder is consulted only when that
    // one is missing.
    const QString shipped = executableDir(options) + QStringLiteral("/signer/jre");
    if (exists(shipped, Kind::directory)) return shipped;
    if (const std::optional<QString> configured = InstallationSettings::instance().signerRuntimeDir()) {
        // A relative folder would be found from the working folder, which is never searched.
        if (QDir::isRelativePath(*configured))
            throw std::runtime_error(
                QStringLiteral("La carpeta del entorno Java del firmador (%1) debe ser una ruta "
                               "absoluta")
                    .arg(InstallationSettings::kSignerRuntimeDir)
                    .toStdString());
        // A configured folder that does not exist falls through to the same error as no setting at
        // all.
        if (exists(*configured, Kind::directory)) return QDir::cleanPath(*configured);
    }
    throw std::runtime_error("No se encontró el entorno Java del firmador. Verifica el empaquetado.");
}

QStringList _signerJvmOptions(const QString& runtimeDir, const SignerOptions& options) {
    // Without the tuned start there is no shared archive option either, so firmarRfeWindows has no
    // reason for a second run.
    if (!options.tunedStart) return {};
    // The order of the two -Xlog options matters: the first turns off logging, including the
    // default warnings on standard output, and the second sends warnings to standard error.
    // Standard output is thus left to the signer's answer. -Xshare:auto lets the JVM go on without
    // an archive it finds unusable.
    QStringList flags{QStringLiteral("-XX:TieredStopAtLevel=1"), QStringLiteral("-XX:+UseSerialGC"),
                      QStringLiteral("-XX:-UsePerfData"), QStringLiteral("-Xshare:auto"),
                      QStringLiteral("-Xlog:disable"), QStringLiteral("-Xlog:all=warning:stderr"),
                      // A crash leaves no core dump nor report file holding the process's memory.
                      QStringLiteral("-XX:-CreateCoredumpOnCrash"),
                      QStringLiteral("-XX:ErrorFile=") + nullDevice()};
    const QString dir = executableDir(options);
    const QString archive = dir + QStringLiteral("/signer/lib/pelmorix.jsa");
    // A shared class archive fits only the JVM build it was made with, so it is offered just to
    // the shipped runtime. cleanPath on both sides makes "signer/jre/" and "signer/jre" compare
    // equal.
    if (QDir::cleanPath(runtimeDir) == QDir::cleanPath(dir + QStringLiteral("/signer/jre")) &&
        exists(archive, Kind::file))
        flags << QStringLiteral("-XX:SharedArchiveFile=") + QDir::toNativeSeparators(archive);
    return flags;
}

namespace {

// Where the signer and its Java runtime are, and the runtime's options.
struct SignerFiles {
    QString archive;
    QString runtimeDir;
    QStringList jvm;
};

struct SignerRun {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
    QByteArray output;
    QByteArray errors;
};

// The parameters are taken by value so that the coroutine keeps its own copies while it is
// suspended. The deadline governs the waiting; timeout serves the error message.
QCoro::Task<SignerRun> runSigner(QString java, QStringList arguments, QByteArray body,
                                 QDeadlineTimer deadline, std::chrono::milliseconds timeout) {
    QProcess process;
    process.setProgram(java);
    process.setArguments(arguments);
    // Both streams are read into the process's buffers as they arrive, so the signer never blocks on
    // a full pipe.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadWrite);
    // A program that cannot be run ends the start with an error rather than "started", so the wait
    // is for any change of state.
    while (process.state() == QProcess::Starting && !deadline.hasExpired()) {
        // Less than a millisecond left truncates to 0, for instance 0.4 ms, and is raised to 1 ms.
        // An empty result from the wait means that the time ran out.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        if (!co_await qCoro(&process, &QProcess::stateChanged, std::max(left, std::chrono::milliseconds(1))))
            break;
    }
    if (process.state() != QProcess::Running) {
        // The reason is fetched before kill(), so it still describes the failed start.
        const QString reason = process.errorString();
        process.kill();
        throw std::runtime_error(
            QStringLiteral("No se pudo iniciar el firmador (%1): %2").arg(java, reason).toStdString());
    }
    process.write(body);
    // The channel closes once the buffered body has been written, which gives the signer its end
    // of input.
    process.closeWriteChannel();

    if (process.state() != QProcess::NotRunning) {
        const auto left = std::max(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()),
            std::chrono::milliseconds(1));
        const bool finished = co_await qCoro(process).waitForFinished(left);
        // A false answer alone does not count as a time-out: the state is asked as well, so a
        // signer that has ended in the meantime keeps its result.
        if (!finished && process.state() != QProcess::NotRunning) {
            process.kill();
            // The killed process gets up to 10 seconds to end while the event loop runs on;
            // QProcess's destructor would otherwise block this thread until it has ended.
            co_await qCoro(process).waitForFinished(std::chrono::seconds(10));
            throw std::runtime_error(QStringLiteral("El firmador no terminó en %1 ms y se detuvo")
                                         .arg(timeout.count())
                                         .toStdString());
        }
    }
    // The buffers are read after the end of the process, so they hold its complete output.
    SignerRun run;
    run.status = process.exitStatus();
    run.code = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    co_return run;
}

}  // namespace

QCoro::Task<QByteArray> firmarRfeWindows(QByteArray certificado, QString password, QString securityCode,
                                         QString unsignedXml, SignerOptions options) {
    const QByteArray xml = unsignedXml.toUtf8();
    // The signer's files are looked for on the worker thread; the executable's folder is the
    // application's, known to this thread.
    options.executableDir = executableDir(options);
    QCoro::Task<SignerFiles> looking = onWorker([options] {
        SignerFiles found;
        found.archive = _resolveSignerArchive(options);
        found.runtimeDir = _resolveRuntimeDir(options);
        found.jvm = _signerJvmOptions(found.runtimeDir, options);
        return found;
    });
    const SignerFiles files = co_await std::move(looking);
    const QString& archive = files.archive;
    const QString& runtimeDir = files.runtimeDir;
    const QString java = javaProgram(runtimeDir);

    // A file OpenSSL cannot open goes as it is, so the signer names its problem.
    const std::optional<SignerCertificate> repacked = certificateForSigner(certificado, password);
    Json request = Json::object();
    request["xmlB64"] = xml.toBase64().toStdString();
    // The certificate and the password below must come from the same source: a repacked file opens
    // with its own password, the original one with the caller's.
    request["p12B64"] = (repacked ? repacked->pkcs12 : certificado).toBase64().toStdString();
    request["pass"] = repacked ? repacked->password.toStdString() : password.toStdString();
    request["securityCode"] = securityCode.toStdString();
    QByteArray body = QByteArray::fromStdString(request.dump());
    request.clear();

    // Started once for both runs: if the first takes 20 s of a 30 s time-out, the second has 10 s
    // left, though its message would still name the full 30 s.
    const QDeadlineTimer deadline(options.timeout);
    const QStringList& jvm = files.jvm;
    const QStringList program{QStringLiteral("-cp"), QDir::toNativeSeparators(archive),
                              QLatin1String(kSignerMainClass)};
    QCoro::Task<SignerRun> first = runSigner(java, jvm + program, body, deadline, options.timeout);
    SignerRun run = co_await std::move(first);
    const bool withArchive = std::any_of(
        jvm.begin(), jvm.end(), [](const QString& f) { return f.startsWith("-XX:SharedArchiveFile="); });
    // Success and the signer's own failures (bad request, certificate, document, signature) are final.
    const bool finalOutcome =
        run.status == QProcess::NormalExit && run.code >= 0 && run.code <= 5 && run.code != 1;
    if (!finalOutcome && withArchive && !deadline.hasExpired()) {
        // A damaged archive can bring the JVM down before the signer runs (it then ends with 1).
        appLog().warning(
            QStringLiteral("El firmador terminó de forma anormal con el archivo de clases "
                           "compartidas; se repite sin él"));
        QStringList plain = jvm;
        // The other options stay, so the second run differs from the first in the archive alone.
        plain.removeIf([](const QString& f) { return f.startsWith("-XX:SharedArchiveFile="); });
        QCoro::Task<SignerRun> second = runSigner(java, plain + program, body, deadline, options.timeout);
        run = co_await std::move(second);
    }
    body.fill('\0');

    const QString output = strictUtf8(run.output, "salida");
    const QString errors = strictUtf8(run.errors, "salida de errores");
    // Tested before the code, because QProcess's exit code means nothing after a crash.
    if (run.status == QProcess::CrashExit)
        throw std::runtime_error(
            (QStringLiteral("Firma falló (el firmador terminó de forma anormal): ") + cutErrorText(errors))
                .toStdString());
    if (run.code != 0)
        throw std::runtime_error(
            (QStringLiteral("Firma falló (code %1): ").arg(run.code) + cutErrorText(errors)).toStdString());
    co_return decodeAnswer(output);
}
