/*
 * Opens a PKCS#12 file with the user's password and packs its key and certificates again under a
 * random one-time password. certificateForSigner() relies on readPkcs12(), which first has the
 * OpenSSL providers loaded. Failures come back as an empty optional, with OpenSSL's error queue
 * cleared so that later calls in the thread find no stale errors. The UTF-8 copy of the password
 * and the repacked file are wiped when their owners are destroyed.
 */
#include "helper/signer_certificate.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

#include "utils/logger.h"

namespace {

void wipe(QByteArray& bytes) {
    // The array must be the sole holder of its data: data() on a shared QByteArray detaches, and
    // the wipe would then reach just the new copy.
    if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// Wipes a copy of the user's password when it goes.
struct WipedBytes {
    QByteArray bytes;
    ~WipedBytes() { wipe(bytes); }
};

}  // namespace

SignerCertificate::~SignerCertificate() {
    wipe(pkcs12);
    wipe(password);
}

// Loading any provider stops OpenSSL from loading the default one on its own, so both are loaded.
void loadOpensslLegacyProvider() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!OSSL_PROVIDER_load(nullptr, "default") || !OSSL_PROVIDER_load(nullptr, "legacy")) {
            ERR_clear_error();
            appLog().warning(
                QStringLiteral("No se pudo cargar el proveedor heredado de OpenSSL; "
                               "los certificados PKCS#12 antiguos no se pueden comprobar"));
        }
    });
}

std::optional<Pkcs12Parts> readPkcs12(const QByteArray& file, const QString& password) {
    loadOpensslLegacyProvider();
    // d2i_PKCS12 advances the pointer it is given, so it gets this local one.
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.constData());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> original(d2i_PKCS12(nullptr, &bytes, long(file.size())),
                                                             PKCS12_free);
    if (!original) {
        ERR_clear_error();
        return std::nullopt;
    }
    const WipedBytes pass{password.toUtf8()};
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    const bool opened = PKCS12_parse(original.get(), pass.bytes.constData(), &key, &cert, &chain) == 1;
    Pkcs12Parts parts;
    // The raw pointers get owners before the result is checked, so they are freed whichever way
    // the function returns.
    parts.key.reset(key);
    parts.cert.reset(cert);
    parts.chain.reset(chain);
    ERR_clear_error();
    if (!opened) return std::nullopt;
    return parts;
}

std::optional<SignerCertificate> certificateForSigner(const QByteArray& file, const QString& password) {
    const std::optional<Pkcs12Parts> opened = readPkcs12(file, password);
    if (!opened || !opened->key || !opened->cert) return std::nullopt;

    unsigned char chance[32];
    if (RAND_bytes(chance, sizeof chance) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    SignerCertificate out;
    // 32 random bytes become 64 hexadecimal digits; the raw bytes are wiped right after.
    out.password = QByteArray(reinterpret_cast<const char*>(chance), sizeof chance).toHex();
    OPENSSL_cleanse(chance, sizeof chance);

    // Key under PBES2/AES-256, certificates in the clear (they are public), one round each.
    char name[] = "firma";
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> packed(
        PKCS12_create(out.password.constData(), name, opened->key.get(), opened->cert.get(),
                      opened->chain.get(), NID_aes_256_cbc, -1, 1, 1, 0),
        PKCS12_free);
    if (!packed) {
        ERR_clear_error();
        return std::nullopt;
    }
    // With a null target i2d_PKCS12 only measures. The second call writes and moves its pointer
    // past the end, which is why the array is sized first and the call gets `to`, a separate
    // pointer.
    const int length = i2d_PKCS12(packed.get(), nullptr);
    if (length <= 0) {
        ERR_clear_error();
        return std::nullopt;
    }
    out.pkcs12.resize(length);
    auto* to = reinterpret_cast<unsigned char*>(out.pkcs12.data());
    if (i2d_PKCS12(packed.get(), &to) != length) {
        ERR_clear_error();
        return std::nullopt;
    }
    return out;
}
