#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The certificate password, enciphered at rest: AES-256-CBC with PKCS#7 padding over its UTF-8
// bytes, a fresh 16-byte IV for every encipherment, both handed over in standard base64.
struct CipheredText {
    QString ciphertext;
    QString iv;
};

// Enciphers under the installation's master key. The ciphertext text carries the mark "mk:" before
// its base64, so it is never mistaken for a legacy one.
QCoro::Task<CipheredText> aesEncryptString(QString plain);

// Deciphers a text made by aesEncryptString, or a legacy one (plain base64, enciphered under the key
// derived from the user id). Malformed UTF-8 in the result is replaced, not refused. Fails on text
// that is not base64, on a padding that does not check out (as a rule, a wrong key), and on a legacy
// text without user id.
QCoro::Task<QString> aesDecryptString(QString ciphertext, QString iv, std::optional<int64_t> usuarioId);

// The legacy key: SHA-256 of the user id's decimal digits.
QByteArray generarClaveDesdeUID(int64_t usuarioId);

// 16 bytes from the platform's secure random source.
QByteArray randomBytes();
