#pragma once

#include <QByteArray>

// AES in CBC mode with PKCS#7 padding (OpenSSL). The key length picks AES-128/192/256; the IV is 16
// bytes. Both throw std::runtime_error on a bad key or IV, and decryption on a padding that does not
// check out (usually a wrong key).
QByteArray aesCbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plain);
QByteArray aesCbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& cipher);

// Bytes from the operating system's secure random source.
QByteArray secureRandomBytes(int count);
