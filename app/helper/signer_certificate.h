#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <QByteArray>
#include <QString>
#include <memory>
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

// A PKCS#12 file opened with its password: its private key (null when it holds none), its
// certificate (null when it holds none) and the rest of its chain.
struct Pkcs12Parts {
    struct Free {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
        void operator()(X509* cert) const { X509_free(cert); }
        void operator()(STACK_OF(X509) * chain) const { sk_X509_pop_free(chain, X509_free); }
    };
    std::unique_ptr<EVP_PKEY, Free> key;
    std::unique_ptr<X509, Free> cert;
    std::unique_ptr<STACK_OF(X509), Free> chain;
};

// Opens `file` with `password` (older RC2 and 3DES files too); none when OpenSSL cannot read the file
// or the password does not open it.
std::optional<Pkcs12Parts> readPkcs12(const QByteArray& file, const QString& password);

// Loads OpenSSL's default and legacy providers once, so that older files (RC2, 3DES) open too.
void loadOpensslLegacyProvider();
