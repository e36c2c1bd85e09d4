/*
 * Enciphers the certificate password under the master key and deciphers it again, choosing the key
 * by the form of the text. Marked text uses the master key; unmarked text uses a key derived from
 * the user id, which the caller must then supply. Both paths end in the same CBC decryption.
 */
#include "helper/certificate_password.h"

#include <QCryptographicHash>
#include <stdexcept>

#include "helper/aes_cbc.h"
#include "helper/master_key.h"

namespace {

// A colon is no base64 character, so unmarked base64 can never start with this.
const QString kMasterKeyMark = QStringLiteral("mk:");

QByteArray fromBase64(const QString& text, const char* what) {
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 maps anything outside Latin-1 to "?", which the strict decoding refuses.
    if (!decoded) throw std::runtime_error(std::string(what) + " no es base64 válido");
    return *decoded;
}

}  // namespace

QByteArray generarClaveDesdeUID(int64_t usuarioId) {
    // User 42 gives the hash of the two characters "42", whose 32 bytes select AES-256.
    return QCryptographicHash::hash(QByteArray::number(qlonglong(usuarioId)), QCryptographicHash::Sha256);
}

QByteArray randomBytes() {
    return secureRandomBytes(16);
}

QCoro::Task<CipheredText> aesEncryptString(QString plain) {
    const QByteArray iv = randomBytes();
    const QByteArray cipher = aesCbcEncrypt(MasterKey::instance().key(), iv, plain.toUtf8());
    co_return CipheredText{kMasterKeyMark + QString::fromLatin1(cipher.toBase64()),
                           QString::fromLatin1(iv.toBase64())};
}

QCoro::Task<QString> aesDecryptString(QString ciphertext, QString iv, std::optional<int64_t> usuarioId) {
    const bool sealed = ciphertext.startsWith(kMasterKeyMark);
    if (!sealed && !usuarioId)
        throw std::runtime_error("El certificado guardado no tiene el usuario de su cifrado");
    // The mark decides even when a user id is passed; the id is dereferenced only after the check
    // above has proved it present.
    const QByteArray key = sealed ? MasterKey::instance().key() : generarClaveDesdeUID(*usuarioId);
    const QByteArray data =
        fromBase64(sealed ? ciphertext.mid(kMasterKeyMark.size()) : ciphertext, "El texto cifrado");
    const QByteArray plain = aesCbcDecrypt(key, fromBase64(iv, "El vector de inicialización"), data);
    co_return QString::fromUtf8(plain);
}
