/*
 * Gives the digest of a typed password and recognises text of that form.
 */
#include "helper/password_hash.h"

#include <QCryptographicHash>

QString hashPassword(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isPasswordDigest(const QString& text) {
    if (text.size() != 64) return false;
    for (QChar c : text) {
        // Upper-case digits are refused: toHex() writes lower case, and digests are compared as
        // text.
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    }
    return true;
}
