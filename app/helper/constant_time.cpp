/*
 * Compares byte arrays of equal size through CRYPTO_memcmp; unequal sizes return false before any
 * byte is read.
 */
#include "helper/constant_time.h"

#include <openssl/crypto.h>

bool equalInConstantTime(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}
