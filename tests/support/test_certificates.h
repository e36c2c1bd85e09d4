#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kestrova::test {

// Signing certificates made at test time with the openssl tool, once per process, in a temporary
// folder: an RSA key with a self-signed certificate, packed as PKCS#12 files of several kinds.
enum class Pkcs12Kind {
    modern,            // AES-256 (OpenSSL 3's default)
    legacy,            // RC2-40 and 3DES: needs OpenSSL's legacy provider
    modernWithoutKey,  // the certificate only
    legacyWithoutKey,
};

QByteArray makePkcs12(Pkcs12Kind kind, const QString& password);
// The self-signed certificate in PEM, for verifiers that trust it.
QString certificatePemPath();
// Runs the openssl tool and gives its output; throws when it does not end with 0.
QByteArray runOpenssl(const QStringList& arguments);

}  // namespace kestrova::test
