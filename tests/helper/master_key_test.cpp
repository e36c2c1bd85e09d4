/*
 * Tests the AES-CBC helper against a known vector, and MasterKey, which seals texts under a key
 * kept in a file. A sealed text must open again once the key is reloaded, and must be refused
 * under another key or after a change to its bytes. The tests share one MasterKey instance:
 * resetForTesting drops the loaded key, and removing the file as well makes the next use create a
 * new one.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "helper/aes_cbc.h"
#include "helper/master_key.h"

namespace master_key_test {

TEST(AesCbc, MatchesAKnownVectorAndRoundTrips) {
    // NIST SP 800-38A F.2.5 (CBC-AES256), first block; OpenSSL adds one block of PKCS#7 padding.
    const QByteArray key =
        QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a");
    const QByteArray cipher = aesCbcEncrypt(key, iv, plain);
    EXPECT_EQ(cipher.left(16).toHex(), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
    EXPECT_EQ(cipher.size(), 32);
    EXPECT_EQ(aesCbcDecrypt(key, iv, cipher), plain);
    // Five bytes are not the 32 that AES-256 takes. The wrong key on the next line has the right
    // size and fails only in decrypting.
    EXPECT_THROW(aesCbcEncrypt(QByteArray(5, 'k'), iv, plain), std::runtime_error);
    EXPECT_THROW(aesCbcDecrypt(QByteArray(32, 'x'), iv, cipher), std::runtime_error);
}

TEST(MasterKey, SealsWithAnOwnerOnlyKeyThatSurvivesReload) {
    MasterKey::resetForTesting();
    QFile::remove(MasterKey::keyFilePath());
    const QString sealed = MasterKey::instance().seal("clave-secreta ñ");
    EXPECT_TRUE(MasterKey::isSealed(sealed));
    EXPECT_FALSE(sealed.contains("secreta"));
    EXPECT_NE(sealed, MasterKey::instance().seal("clave-secreta ñ"));  // a fresh IV each time
    const QFileInfo info(MasterKey::keyFilePath());
    EXPECT_EQ(info.size(), 32);
    EXPECT_EQ(
        info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        QFile::Permissions());
    // The file stays in place here, so the instance has to read the same key back from it.
    MasterKey::resetForTesting();
    EXPECT_EQ(MasterKey::instance().open(sealed), "clave-secreta ñ");
    EXPECT_THROW(MasterKey::instance().open("texto plano"), std::runtime_error);
    // Another installation's key does not open it.
    MasterKey::resetForTesting();
    QFile::remove(MasterKey::keyFilePath());
    EXPECT_THROW(MasterKey::instance().open(sealed), std::runtime_error);
}

TEST(MasterKey, AnyByteChangedInTheIvCiphertextOrTagIsRefused) {
    MasterKey::resetForTesting();
    const MasterKey& key = MasterKey::instance();
    // Two blocks: a change in the IV or the first block leaves the padding intact, so only the tag
    // can tell.
    const QString sealed = key.seal("clave-secreta-de-20b");
    // Skips the four characters of "mk1:" and leaves the IV, the ciphertext and the tag. Base64
    // has no colon, so the split is unambiguous.
    const QStringList parts = sealed.mid(4).split(u':');
    ASSERT_EQ(parts.size(), 3);
    for (int part = 0; part < 3; ++part) {
        const QByteArray bytes = QByteArray::fromBase64(parts[part].toLatin1());
        for (int at = 0; at < bytes.size(); ++at) {
            QByteArray changed = bytes;
            // Flipping the lowest bit guarantees a different byte: 0x41 becomes 0x40.
            changed[at] = char(changed[at] ^ 0x01);
            QStringList altered = parts;
            altered[part] = QString::fromLatin1(changed.toBase64());
            EXPECT_THROW(key.open(QStringLiteral("mk1:") + altered.join(u':')), std::runtime_error)
                << "part " << part << " byte " << at;
        }
    }
    // The unaltered text still opens, so the refusals above are due to the changes.
    EXPECT_EQ(key.open(sealed), "clave-secreta-de-20b");
}

}  // namespace master_key_test
