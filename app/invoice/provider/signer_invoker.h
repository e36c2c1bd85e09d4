#pragma once

// The invoker of the signer program, which signs an rFE document locally with the company's
// PKCS#12 certificate. Layout it expects, beside the running executable:
//
//   <exe dir>/signer/lib/pelmorix.jar   the signer (built with the application)
//   <exe dir>/signer/lib/pelmorix.jsa   the class-data archive of the signer's JVM (optional)
//   <exe dir>/signer/jre/bin/java       a Java runtime shipped with it ("java.exe" on Windows); a
//                                       development build links the JDK it was built with here
//
// When no runtime is shipped, the installation setting signer/runtimeDir names a Java runtime
// folder (a Java home, holding bin/java) by absolute path. Nothing is ever looked for in the working
// folder.
//
// The protocol: one JSON object on the signer's standard input ("xmlB64", "p12B64", "pass",
// "securityCode", all texts), the signed document in base64 on its standard output (the bare text or
// a JSON object with "xmlSignedB64"), exit code 0; anything else is a failure explained on its
// standard error. The certificate is handed over packed again under a one-time ASCII password
// (helper/signer_certificate.h), so a password with accents signs too.
//
// The JVM starts with flags that suit one short run: the client compiler only, the serial
// collector, and the class-data archive made at build time when the runtime is the shipped one
// (the runtime it was made with). Its log goes to standard error, so a warning about the archive
// never mixes with the answer. A JVM that crashes with the archive is started once more without it.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

struct SignerOptions {
    // The folder of the running executable; none: the application's own.
    std::optional<QString> executableDir;
    // How long the signer may take, from its start to its end; it is killed after that.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // False: the JVM's own defaults and no class-data archive (to compare start-up times).
    bool tunedStart = true;
};

inline constexpr char kSignerMainClass[] = "com.quelva.pelmorix.main";
// The error text of a failed signing is cut to this many bytes of UTF-8.
inline constexpr int kSignerErrorTextLimit = 2048;

// The signer's archive beside the executable, or a failure naming what is missing.
QString _resolveSignerArchive(const SignerOptions& options = {});
// The Java runtime folder: the one shipped beside the executable, else the installation setting.
// Fails with "No se encontró el entorno Java del firmador. Verifica el empaquetado." when neither
// exists, and with the file system's error (and the path) when a candidate cannot be examined.
QString _resolveRuntimeDir(const SignerOptions& options = {});
// The JVM's options for one signing with the runtime in `runtimeDir` (see above).
QStringList _signerJvmOptions(const QString& runtimeDir, const SignerOptions& options = {});

// Signs `unsignedXml` through the signer program and gives the signed document's bytes. Fails with
// "Firma falló (code N): " and the signer's error output (cut to 2 KB) when it exits with N other
// than 0; also when it cannot be started, does not end in time, writes output that is not UTF-8 or
// an answer that is not base64.
QCoro::Task<QByteArray> firmarRfeWindows(QByteArray certificado, QString password, QString securityCode,
                                         QString unsignedXml, SignerOptions options = {});
