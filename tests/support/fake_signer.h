#pragma once

// Stand-ins for the signer's installation: a Java runtime that is a shell script, and an executable
// folder holding the signer archive with such a runtime shipped beside it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <optional>

namespace kestrova::test {

inline bool writeSignerFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return out.write(bytes) == bytes.size();
}

// A Java runtime at `home` whose bin/java is a shell script; "$here" is its own folder.
inline QString fakeRuntime(const QString& home, const QByteArray& body) {
    const QString java = home + "/bin/java";
    writeSignerFile(java, "#!/bin/sh\nhere=\"$(dirname \"$0\")\"\n" + body + "\n");
    QFile::setPermissions(java, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return home;
}

// An executable folder at `exe`: the built signer archive (or a stand-in file), optionally a Java
// runtime shipped beside it as a link to another one.
inline QString executableFolder(const QString& exe, bool realArchive,
                                const std::optional<QString>& shippedRuntime) {
    QDir().mkpath(exe + "/signer/lib");
    const QString archive = exe + "/signer/lib/pelmorix.jar";
    if (realArchive)
        QFile::copy(QStringLiteral(KESTROVA_BINARY_DIR) + "/signer/lib/pelmorix.jar", archive);
    else
        writeSignerFile(archive, "stand-in");
    if (shippedRuntime) QFile::link(*shippedRuntime, exe + "/signer/jre");
    return exe;
}

// An executable folder whose signer keeps its request (as signer/jre/bin/request) and answers
// `signedXml` as the signed document.
inline QString signerAnswering(const QString& exe, const QByteArray& signedXml) {
    const QString runtime =
        fakeRuntime(exe + "-runtime", "cat > \"$here/request\"\nprintf '%s' '" + signedXml.toBase64() + "'");
    return executableFolder(exe, false, runtime);
}

}  // namespace kestrova::test
