/*
 * Makes test certificates by running the openssl tool, which must be on the PATH. The first
 * request creates one key and one certificate in a temporary folder; each PKCS#12 request then
 * packs that same pair, or the certificate alone, into a new file and returns its bytes. A failure
 * of the tool or of reading its output is thrown as std::runtime_error.
 */
#include "support/test_certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

namespace kestrova::test {

namespace {

// Created at first use and deleted with its contents when the process exits normally, so paths
// into it are good only until then.
QTemporaryDir& folder() {
    static QTemporaryDir dir(QDir::tempPath() + "/kestrova-certs-XXXXXX");
    return dir;
}

QString path(const QString& name) {
    return folder().path() + "/" + name;
}

// The key is left unencrypted (-nodes) so that the later export can read it without a passphrase.
void ensureKeyAndCertificate() {
    if (QFile::exists(path("cert.pem"))) return;
    runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("key.pem"), "-out",
                path("cert.pem"), "-days", "2", "-subj", "/CN=Kestrova Prueba/O=Tienda de prueba"});
}

QByteArray readFile(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + file.toStdString());
    return in.readAll();
}

}  // namespace

QByteArray runOpenssl(const QStringList& arguments) {
    QProcess openssl;
    openssl.start("openssl", arguments);
    // The exit status is tested before the code, which means nothing after a crash.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(' ').toStdString() +
                                 " failed: " + openssl.readAllStandardError().toStdString());
    return openssl.readAllStandardOutput();
}

QByteArray makePkcs12(Pkcs12Kind kind, const QString& password) {
    ensureKeyAndCertificate();
    static int made = 0;
    const QString out = path(QStringLiteral("cert-%1.p12").arg(++made));
    QStringList args{"pkcs12", "-export", "-in",      path("cert.pem"),
                     "-out",   out,       "-passout", "pass:" + password};
    if (kind == Pkcs12Kind::modern || kind == Pkcs12Kind::legacy)
        args << "-inkey" << path("key.pem");
    else
        args << "-nokeys";
    if (kind == Pkcs12Kind::legacy || kind == Pkcs12Kind::legacyWithoutKey) args << "-legacy";
    runOpenssl(args);
    return readFile(out);
}

QString certificatePemPath() {
    ensureKeyAndCertificate();
    return path("cert.pem");
}

}  // namespace kestrova::test
