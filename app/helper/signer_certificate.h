#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The company's PKCS#12 certificate in the form handed to the signer process.
//
// The JDK's PKCS#12 store opens only files whose password is printable ASCII, while certificates
// are often made with accented passwords. So the application opens the file with OpenSSL (which
// reads the password as UTF-8) and packs the key and its chain again under a one-time password of
// random hexadecimal digits: AES-256 for the key, a SHA-256 MAC. The new file only ever travels
// through the signer's standard input, so a single key-derivation round is enough: the password
// itself carries 256 bits of chance, and the signer's JVM is spared thousands of slow rounds.
struct SignerCertificate {
    QByteArray pkcs12;
    QByteArray password;  // 64 hexadecimal digits

    SignerCertificate() = default;
    SignerCertificate(const SignerCertificate&) = delete;
    SignerCertificate& operator=(const SignerCertificate&) = delete;
    SignerCertificate(SignerCertificate&&) = default;
    SignerCertificate& operator=(SignerCertificate&&) = default;
    // The copy of the key and its password are wiped from memory.
    ~SignerCertificate();
};

// The certificate packed again for the signer; none when OpenSSL cannot open it with `password`
// or it holds no private key (the signer then reports the problem of the original file).
std::optional<SignerCertificate> certificateForSigner(const QByteArray& pkcs12, const QString& password);

// Loads OpenSSL's default and legacy providers once, so that older files (RC2, 3DES) open too.
void loadOpensslLegacyProvider();
