/*
 * Turns password digests into salted PBKDF2 strings and checks digests against them. protect()
 * writes the scheme, count, salt and key; parse() is the one reader of that form, and verify(),
 * needsUpgrade() and isProtected() go through it. What parse() refuses may still be a bare digest,
 * which verify() and needsUpgrade() recognise as the older form. The iteration count is shared
 * process state that protect() and needsUpgrade() read.
 */
#include "helper/password_storage.h"

#include <openssl/evp.h>

#include <QByteArray>
#include <QStringList>
#include <stdexcept>

#include "helper/aes_cbc.h"
#include "helper/constant_time.h"
#include "helper/password_hash.h"

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// A stored form asking for more than this is refused rather than run: it would hold the event loop.
constexpr int kMaxIterations = 10'000'000;

int& currentIterations() {
    static int iterations = PasswordStorage::kIterations;
    return iterations;
}

// The input is the hexadecimal text of the digest, not its 32 raw bytes; feeding raw bytes would
// invalidate the protected forms already stored.
QByteArray derive(const QString& digest, const QByteArray& salt, int iterations) {
    const QByteArray pass = digest.toUtf8();
    QByteArray out(kKeyBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), kKeyBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("No se pudo derivar la clave de la contraseña");
    return out;
}

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

std::optional<Parsed> parse(const QString& stored) {
    const QStringList parts = stored.split(u'$');
    // Base64 never contains "$", so a value written by protect() splits into exactly four parts.
    if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // 10'000'000 rounds still pass, 10'000'001 do not; zero and negative counts are refused before
    // they reach derive().
    if (!ok || iterations < 1 || iterations > kMaxIterations) return std::nullopt;
    const auto decode = [](const QString& text) {
        return QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    };
    const auto salt = decode(parts[2]);
    const auto key = decode(parts[3]);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != kKeyBytes) return std::nullopt;
    return Parsed{iterations, salt.decoded, key.decoded};
}

}  // namespace

QString PasswordStorage::protect(const QString& digest) {
    const QByteArray salt = secureRandomBytes(kSaltBytes);
    // Read once, so the count written in the text is the one the key was derived with.
    const int n = iterations();
    return kScheme + u'$' + QString::number(n) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$' +
           QString::fromLatin1(derive(digest, salt, n).toBase64());
}

bool PasswordStorage::verify(const QString& stored, const QString& digest) {
    if (const auto p = parse(stored))
        return equalInConstantTime(derive(digest, p->salt, p->iterations), p->key);
    if (isPasswordDigest(stored)) return equalInConstantTime(stored.toUtf8(), digest.toUtf8());
    return false;
}

bool PasswordStorage::needsUpgrade(const QString& stored) {
    // With the count at 310000, a form made with 100000 is upgraded and one made with 400000 is
    // left alone.
    if (const auto p = parse(stored)) return p->iterations < iterations();
    return isPasswordDigest(stored);
}

bool PasswordStorage::isProtected(const QString& stored) {
    return parse(stored).has_value();
}

std::optional<QString> PasswordStorage::rejectionReason(const QString& digest,
                                                        const QString& identificacion) {
    if (!isPasswordDigest(digest)) return QStringLiteral("La contraseña no llegó como resumen SHA-256");
    // The screens refuse an empty password; a digest of nothing that reaches the storage anyway would
    // let anyone in with an empty field.
    if (digest == hashPassword(QString())) return QStringLiteral("La contraseña no puede estar vacía");
    // The typed text is unknown here, so the identification is hashed the same way and the digests
    // are compared.
    if (digest == hashPassword(identificacion))
        return QStringLiteral("La contraseña no puede ser la identificación del usuario");
    return std::nullopt;
}

int PasswordStorage::iterations() {
    return currentIterations();
}

void PasswordStorage::setIterationsForTesting(int iterations) {
    currentIterations() = iterations;
}
