#include "helper/certificate_password.h"

#include <gtest/gtest.h>

#include <QFile>
#include <stdexcept>

#include "helper/master_key.h"
#include "support/test_env.h"

namespace certificate_password_test {

using kestrova::test::run;

// Enciphered with the openssl tool under SHA-256("801") and the IV 00..0f, as records were written
// before the installation's master key existed.
const QString kLegacyCipher = QStringLiteral("YPQQi1nRpIzsysN6hU2Rk0e4v/4M2Ja2gjuOVo3OJRM=");
const QString kLegacyIv = QStringLiteral("AAECAwQFBgcICQoLDA0ODw==");
const QString kLegacyPlain = QString::fromUtf8("clave \"secreta\" ñ");

void newMasterKey() {
    MasterKey::resetForTesting();
    QFile::remove(MasterKey::keyFilePath());
}

// Under a wrong key the padding check fails as a rule; whatever happens, the password never comes back.
bool yields(const QString& cipher, const QString& iv, std::optional<int64_t> user, const QString& plain) {
    try {
        return run(aesDecryptString(cipher, iv, user)) == plain;
    } catch (const std::runtime_error&) {
        return false;
    }
}

TEST(CertificatePassword, RoundTripsUnderTheMasterKeyWithAFreshIvEachTime) {
    newMasterKey();
    const QString password = QString::fromUtf8("cl\"a\\ve ñ 😀");
    const CipheredText first = run(aesEncryptString(password));
    const CipheredText second = run(aesEncryptString(password));
    EXPECT_TRUE(first.ciphertext.startsWith("mk:"));
    EXPECT_NE(first.iv, second.iv);
    EXPECT_NE(first.ciphertext, second.ciphertext);
    EXPECT_EQ(QByteArray::fromBase64(first.iv.toLatin1()).size(), 16);
    // The user id plays no part for these; the key file survives a reload.
    MasterKey::resetForTesting();
    EXPECT_EQ(run(aesDecryptString(first.ciphertext, first.iv, std::nullopt)), password);
    EXPECT_EQ(run(aesDecryptString(second.ciphertext, second.iv, 12345)), password);
    const CipheredText empty = run(aesEncryptString(""));
    EXPECT_EQ(run(aesDecryptString(empty.ciphertext, empty.iv, std::nullopt)), "");
}

TEST(CertificatePassword, AnotherInstallationsKeyDoesNotOpenIt) {
    newMasterKey();
    const CipheredText cipher = run(aesEncryptString("secreto"));
    newMasterKey();
    EXPECT_FALSE(yields(cipher.ciphertext, cipher.iv, std::nullopt, "secreto"));
}

TEST(CertificatePassword, LegacyRecordsDecipherUnderTheUserIdKey) {
    EXPECT_EQ(generarClaveDesdeUID(801).toHex(),
              "096012b7ebcaf56d1d63b2784d2b2bbdeae080d72ad6bd1b9f7018e62a3c37d0");
    EXPECT_EQ(generarClaveDesdeUID(801).size(), 32);
    EXPECT_EQ(run(aesDecryptString(kLegacyCipher, kLegacyIv, 801)), kLegacyPlain);
    EXPECT_FALSE(yields(kLegacyCipher, kLegacyIv, 802, kLegacyPlain));
    EXPECT_THROW(run(aesDecryptString(kLegacyCipher, kLegacyIv, std::nullopt)), std::runtime_error);
    // Malformed UTF-8 in the deciphered bytes is replaced, not refused ("ok" + 0xFF, same key and IV).
    EXPECT_EQ(run(aesDecryptString("nS2m4wYhOmwaPmJXsNF9Ww==", kLegacyIv, 801)),
              QString::fromUtf8("ok\xEF\xBF\xBD"));
}

TEST(CertificatePassword, TextThatIsNotBase64Fails) {
    EXPECT_THROW(run(aesDecryptString("no es base64!", kLegacyIv, 801)), std::runtime_error);
    EXPECT_THROW(run(aesDecryptString(kLegacyCipher, "%%%", 801)), std::runtime_error);
    EXPECT_THROW(run(aesDecryptString("mk:ñ", kLegacyIv, 801)), std::runtime_error);
    EXPECT_EQ(randomBytes().size(), 16);
    EXPECT_NE(randomBytes(), randomBytes());
}

}  // namespace certificate_password_test
