/*
 * Runs AES-CBC in both directions through one OpenSSL routine and supplies random bytes. The
 * public pair differs just in the flag handed to run(), which checks the IV, picks the cipher by
 * key length and turns OpenSSL failures into std::runtime_error, so callers get a complete result
 * or an exception.
 */
#include "helper/aes_cbc.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace {

const EVP_CIPHER* cipherFor(const QByteArray& key) {
    switch (key.size()) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            throw std::runtime_error("Clave AES de longitud no válida");
    }
}

QByteArray run(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& input) {
    // OpenSSL reads 16 bytes from the IV pointer without knowing the array's size, so a shorter
    // one must be stopped here.
    if (iv.size() != 16) throw std::runtime_error("Vector de inicialización AES de longitud no válida");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx) throw std::runtime_error("Sin memoria para el cifrado");
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), cipherFor(key), nullptr, k, v, encrypt ? 1 : 0) != 1)
        throw std::runtime_error("No se pudo iniciar el cifrado");
    // Room for the padding, which adds 1 to 16 bytes when encrypting: 20 bytes become 32, and 16
    // bytes also become 32.
    QByteArray out(input.size() + 16, Qt::Uninitialized);
    int n = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(input.constData()),
                         int(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1)
        throw std::runtime_error(encrypt ? "No se pudo cifrar"
                                         : "No se pudo descifrar: clave o datos incorrectos");
    // Update wrote n bytes and Final wrote tail more; the rest of the buffer is uninitialised and
    // must be cut off.
    out.resize(n + tail);
    return out;
}

}  // namespace

QByteArray aesCbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plain) {
    return run(true, key, iv, plain);
}

QByteArray aesCbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& cipher) {
    return run(false, key, iv, cipher);
}

QByteArray secureRandomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw std::runtime_error("No hay bytes aleatorios seguros disponibles");
    return out;
}
