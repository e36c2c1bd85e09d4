/*
 * Fixes hashPassword as the SHA-256 of the exact UTF-8 text in lower-case hex, and
 * isPasswordDigest as the check for that shape. A change in encoding, trimming or letter case
 * would give other digests for the same passwords.
 */
#include "helper/password_hash.h"

#include <gtest/gtest.h>

namespace password_hash_test {

TEST(PasswordHashTest, IsTheSha256HexOfTheUtf8TextAsTyped) {
    const std::pair<QString, QString> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // UTF-8 bytes (C3 B1), not Latin-1 or UTF-16.
        {QString::fromUtf8("\xC3\xB1"), "024bb90888ca89a15a19e9bdd8c712bfb070465fce1ef25e43c170ea44fc5e5f"},
        // Not trimmed: a trailing blank is part of the password.
        {"secreto", "df7f4cf45433a57976f932a9826de4374c0c479de744067a1d14a5440ed233fe"},
        {"secreto ", "f18e5c214f7e84a0848f3267581ae68d873e0c1225e2d577aeeafdf1bc489ede"},
    };
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(hashPassword(text), digest) << text.toStdString();
        // Ties the two functions together: whatever the first one makes, the second one must
        // accept.
        EXPECT_TRUE(isPasswordDigest(hashPassword(text)));
    }
}

TEST(PasswordHashTest, OnlyLowerCaseHexOfSixtyFourDigitsIsADigest) {
    const QString digest = hashPassword("abc");
    EXPECT_TRUE(isPasswordDigest(digest));
    EXPECT_FALSE(isPasswordDigest(digest.toUpper()));
    // The length is exact: 63 digits fail here and 65 on the next line.
    EXPECT_FALSE(isPasswordDigest(digest.left(63)));
    EXPECT_FALSE(isPasswordDigest(digest + "0"));
    EXPECT_FALSE(isPasswordDigest("abc"));
    // The length is right, but g is not a hex digit.
    EXPECT_FALSE(isPasswordDigest(QString(63, u'0') + "g"));
}

}  // namespace password_hash_test
