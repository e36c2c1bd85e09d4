#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova::sim {

// A self-signed signing certificate with its RSA key as a PKCS#12 file, made in memory for tests
// and the sandbox; it is never stored. `legacyEncryption` protects it with SHA1/3DES, as older
// PKCS#12 files are, instead of OpenSSL 3's AES-256 default. Throws std::runtime_error when OpenSSL
// fails.
QByteArray makeTestPkcs12(const QString& commonName, const QString& password, bool legacyEncryption = false);

}  // namespace kestrova::sim
