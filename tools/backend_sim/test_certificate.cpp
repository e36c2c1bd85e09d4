/*
 * Builds a self-signed RSA certificate and packs it with its private key into a password-protected
 * PKCS#12, returned as DER bytes. OpenSSL results go through check(), which throws on failure,
 * while the Owned wrappers release what was already built. The certificate's fields must be
 * complete before X509_sign(), since the signature covers them.
 */
#include "backend_sim/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace kestrova::sim {

namespace {

template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("No se pudo crear el certificado de prueba: ") + what);
}

// Making an RSA key takes a noticeable moment, so one key serves every certificate of the process.
EVP_PKEY* sharedKey() {
    // The static keeps ownership, so callers must not free the pointer. If generation fails, the
    // null stays and later calls throw as well.
    static Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_RSA_gen(2048));
    check(key != nullptr, "clave RSA");
    return key.get();
}

}  // namespace

QByteArray makeTestPkcs12(const QString& commonName, const QString& password, bool legacyEncryption) {
    EVP_PKEY* key = sharedKey();
    Owned<X509, X509_free> cert(X509_new());
    check(cert != nullptr, "X509_new");
    // The version field counts from zero, so 2 means X.509 v3.
    check(X509_set_version(cert.get(), 2) == 1, "versión");
    unsigned char serial[8];
    check(RAND_bytes(serial, sizeof serial) == 1, "número de serie");
    // Clears the top bit (0xff becomes 0x7f), so the DER integer needs no extra leading zero byte.
    serial[0] &= 0x7f;
    Owned<BIGNUM, BN_free> serialNumber(BN_bin2bn(serial, sizeof serial, nullptr));
    check(serialNumber && BN_to_ASN1_INTEGER(serialNumber.get(), X509_get_serialNumber(cert.get())), "serie");
    // Starting a day back keeps the certificate valid for a clock that runs up to 24 hours behind.
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600) != nullptr, "validez");
    check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600) != nullptr, "validez");
    X509_NAME* name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8();
    check(X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("PA"),
                                     -1, -1, 0) == 1,
          "nombre");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0) == 1,
          "nombre");
    // Issuer equal to subject is what makes it self-issued; the name is copied, so both entries
    // must be in it by now.
    check(X509_set_issuer_name(cert.get(), name) == 1, "emisor");
    check(X509_set_pubkey(cert.get(), key) == 1, "clave pública");
    check(X509_sign(cert.get(), key, EVP_sha256()) > 0, "firma");

    const QByteArray pass = password.toUtf8();
    // Zero leaves the algorithm to OpenSSL's defaults; the same choice covers both key and
    // certificate.
    const int nid = legacyEncryption ? NID_pbe_WithSHA1And3_Key_TripleDES_CBC : 0;
    Owned<PKCS12, PKCS12_free> p12(
        PKCS12_create(pass.constData(), cn.constData(), key, cert.get(), nullptr, nid, nid, 0, 0, 0));
    check(p12 != nullptr, "PKCS12_create");
    // A null pointer makes i2d_PKCS12() allocate the buffer, which is copied and then freed here.
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(p12.get(), &der);
    check(length > 0, "i2d_PKCS12");
    QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return bytes;
}

}  // namespace kestrova::sim
