/*
 * Tests certificateForSigner, which opens a PKCS#12 file with its password and repacks the
 * contents under a random one-time password. The results are opened with OpenSSL directly, so they
 * are not judged by the code under test. The function gives no result if the key or certificate is
 * absent, the password is wrong or the bytes are not PKCS#12. The key files and certificates are
 * generated during the tests.
 */
#include <gtest/gtest.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "helper/signer_certificate.h"
#include "support/test_certificates.h"

namespace signer_certificate_test {

using kestrova::test::makePkcs12;
using kestrova::test::Pkcs12Kind;
using kestrova::test::runOpenssl;

// A file that cannot be read gives an empty array, so callers check the result before relying on
// it.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Key and certificate have flags of their own, because a file can parse correctly and still lack
// one of them.
struct Opened {
    bool ok = false;
    bool key = false;
    bool cert = false;
    QStringList chainSubjects;
};

// What OpenSSL itself finds in a PKCS#12 file with that password.
Opened openPkcs12(const QByteArray& der, const QByteArray& password) {
    Opened out;
    // d2i_PKCS12 moves the pointer it is given past the bytes it has read, hence a separate
    // variable.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    PKCS12* p12 = d2i_PKCS12(nullptr, &bytes, long(der.size()));
    if (!p12) return out;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    // Returns 1 on success. Whatever it hands out belongs to the caller and is freed below.
    out.ok = PKCS12_parse(p12, password.constData(), &key, &cert, &chain) == 1;
    out.key = key != nullptr;
    out.cert = cert != nullptr;
    // The chain is null when there are no further certificates. The one that matches the key comes
    // back in cert and is not listed here.
    for (int i = 0; chain && i < sk_X509_num(chain); ++i) {
        char name[256] = {};
        // Writing into a supplied buffer cuts a long name to fit and leaves nothing to free.
        X509_NAME_oneline(X509_get_subject_name(sk_X509_value(chain, i)), name, sizeof name);
        out.chainSubjects << QString::fromUtf8(name);
    }
    // These calls accept null, so one path serves both a failed and a successful parse.
    // sk_X509_pop_free releases the certificates together with their stack.
    EVP_PKEY_free(key);
    X509_free(cert);
    sk_X509_pop_free(chain, X509_free);
    PKCS12_free(p12);
    return out;
}

TEST(SignerCertificate, EveryByteOfTheOneTimePasswordIsDrawnAtRandom) {
    const QByteArray original = makePkcs12(Pkcs12Kind::modern, QStringLiteral("contraseña"));
    // One set for each of the 32 byte positions, collecting the values seen there over 24
    // passwords. A truly random byte would repeat one value throughout with a chance of 1 in 256
    // to the 23rd power.
    std::vector<QSet<QByteArray>> seen(32);
    for (int n = 0; n < 24; ++n) {
        const std::optional<SignerCertificate> packed =
            certificateForSigner(original, QStringLiteral("contraseña"));
        ASSERT_TRUE(packed);
        ASSERT_EQ(packed->password.size(), 64);
        // fromHex skips characters that are not hex and toHex writes lower case, so only
        // lower-case hex survives the round trip unchanged.
        EXPECT_EQ(QByteArray::fromHex(packed->password).toHex(), packed->password);
        EXPECT_TRUE(openPkcs12(packed->pkcs12, packed->password).ok);
        // Byte 3 is the two characters at positions 6 and 7.
        for (int i = 0; i < 32; ++i) seen[size_t(i)].insert(packed->password.mid(2 * i, 2));
    }
    // A byte left unset would show one value in every password.
    for (int i = 0; i < 32; ++i) EXPECT_GT(seen[size_t(i)].size(), 1) << "byte " << i;
}

TEST(SignerCertificate, AFileWithoutCertificateOrKeyIsPassedOnAsItIs) {
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at("k.pem"), "-out", at("c.pem"),
                "-days", "2", "-subj", "/CN=Solo"});
    // With -nocerts the file holds the key alone.
    runOpenssl({"pkcs12", "-export", "-nocerts", "-inkey", at("k.pem"), "-out", at("sin-cert.p12"),
                "-passout", "pass:clave"});
    const QByteArray sinCertificado = fileBytes(at("sin-cert.p12"));
    // Empty input would give no result either, and the next check would then pass without testing
    // anything.
    ASSERT_FALSE(sinCertificado.isEmpty());
    EXPECT_FALSE(certificateForSigner(sinCertificado, QStringLiteral("clave")));
    EXPECT_FALSE(certificateForSigner(makePkcs12(Pkcs12Kind::modernWithoutKey, QStringLiteral("clave")),
                                      QStringLiteral("clave")));
    // This file is complete; only the password is wrong.
    EXPECT_FALSE(certificateForSigner(makePkcs12(Pkcs12Kind::modern, QStringLiteral("clave")),
                                      QStringLiteral("otra")));
    EXPECT_FALSE(certificateForSigner("no es un PKCS#12", QStringLiteral("clave")));
}

TEST(SignerCertificate, RepackingKeepsTheKeyTheCertificateAndItsChain) {
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // Builds a chain in four steps: a self-signed authority, a request for the leaf, the leaf
    // signed by that authority, and a PKCS#12 file with the leaf's key and certificate plus the
    // authority's certificate.
    runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at("ca.key"), "-out",
                at("ca.pem"), "-days", "2", "-subj", "/CN=Autoridad de prueba"});
    runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", at("leaf.key"), "-out", at("leaf.csr"),
                "-subj", "/CN=Tienda de prueba"});
    runOpenssl({"x509", "-req", "-in", at("leaf.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"),
                "-CAcreateserial", "-out", at("leaf.pem"), "-days", "2"});
    runOpenssl({"pkcs12", "-export", "-inkey", at("leaf.key"), "-in", at("leaf.pem"), "-certfile",
                at("ca.pem"), "-out", at("cadena.p12"), "-passout", "pass:Contraseña"});
    const QByteArray original = fileBytes(at("cadena.p12"));
    // Makes sure that the input has a chain to lose: one entry, the authority, as the leaf is
    // returned separately.
    ASSERT_EQ(openPkcs12(original, "Contraseña").chainSubjects.size(), 1);

    const std::optional<SignerCertificate> packed =
        certificateForSigner(original, QStringLiteral("Contraseña"));
    ASSERT_TRUE(packed);
    const Opened opened = openPkcs12(packed->pkcs12, packed->password);
    EXPECT_TRUE(opened.ok);
    EXPECT_TRUE(opened.key);
    EXPECT_TRUE(opened.cert);
    EXPECT_EQ(opened.chainSubjects, QStringList{"/CN=Autoridad de prueba"});
}

}  // namespace signer_certificate_test
