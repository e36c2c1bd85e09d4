/*
 * Tests PasswordStorage, which turns a password digest into a salted PBKDF2 text for storing and
 * later checks a digest against it. The stored text has four parts separated by "$": scheme,
 * iterations, salt and key, so it carries what is needed to check it. A bare digest is accepted as
 * an older form and marked for upgrade. The iteration count is shared static state, which the
 * fixture lowers before each test and puts back afterwards.
 */
#include "helper/password_storage.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "helper/password_hash.h"

namespace password_storage_test {

class PasswordStorageTest : public ::testing::Test {
  protected:
    // A thousand rounds are at most a hundredth of the normal count, which one test below requires
    // to be 100000 or more.
    void SetUp() override { PasswordStorage::setIterationsForTesting(1000); }
    void TearDown() override { PasswordStorage::setIterationsForTesting(PasswordStorage::kIterations); }
};

TEST_F(PasswordStorageTest, TheProtectedFormIsSaltedPbkdf2NamingItsParameters) {
    // Undoes the fixture's lower count, so that the text is made and judged with the normal one.
    PasswordStorage::setIterationsForTesting(PasswordStorage::kIterations);
    const QString digest = hashPassword("clave");
    const QString stored = PasswordStorage::protect(digest);
    const QStringList parts = stored.split(u'$');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], "pbkdf2-sha256");
    EXPECT_GE(parts[1].toInt(), 100000);
    EXPECT_EQ(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
    // The digest is what verify accepts, so the stored text must not reveal it.
    EXPECT_FALSE(stored.contains(digest));
    EXPECT_TRUE(PasswordStorage::isProtected(stored));
    EXPECT_TRUE(PasswordStorage::verify(stored, digest));
    EXPECT_FALSE(PasswordStorage::needsUpgrade(stored));
}

TEST_F(PasswordStorageTest, VerifiesOnlyTheDigestItWasMadeFrom) {
    const QString digest = hashPassword("clave");
    const QString stored = PasswordStorage::protect(digest);
    EXPECT_TRUE(PasswordStorage::verify(stored, digest));
    EXPECT_FALSE(PasswordStorage::verify(stored, hashPassword("clave ")));
    EXPECT_FALSE(PasswordStorage::verify(stored, digest.toUpper()));
    EXPECT_FALSE(PasswordStorage::verify(stored, ""));
    // A fresh salt each time: two users with one password store different texts.
    EXPECT_NE(PasswordStorage::protect(digest), stored);
}

TEST_F(PasswordStorageTest, ALegacyDigestVerifiesAndAsksForAnUpgrade) {
    const QString legacy = hashPassword("antigua");
    // A legacy record is the digest itself, so here the stored and the presented text are equal.
    EXPECT_TRUE(PasswordStorage::verify(legacy, legacy));
    EXPECT_FALSE(PasswordStorage::verify(legacy, hashPassword("otra")));
    EXPECT_TRUE(PasswordStorage::needsUpgrade(legacy));
    EXPECT_FALSE(PasswordStorage::isProtected(legacy));

    // A form made with fewer iterations than now is upgraded too.
    const QString weak = PasswordStorage::protect(legacy);
    // The text was made with 1000 rounds, and the current count is now 2000. It still verifies
    // because its own count is read from it; only needsUpgrade changes its answer.
    PasswordStorage::setIterationsForTesting(2000);
    EXPECT_TRUE(PasswordStorage::verify(weak, legacy));
    EXPECT_TRUE(PasswordStorage::needsUpgrade(weak));
}

TEST_F(PasswordStorageTest, AStoredValueOfNeitherFormNeverVerifies) {
    const QString digest = hashPassword("x");
    const QString good = PasswordStorage::protect(digest);
    const QStringList parts = good.split(u'$');
    // The entries with "$" reuse a valid salt and key and alter one part each: the count, the
    // scheme, the key's length or the salt. A refusal can thus be traced to that part.
    const QString cases[] = {
        "",
        "x",
        digest.toUpper(),  // not how a digest is written
        "pbkdf2-sha256$0$" + parts[2] + "$" + parts[3],
        "pbkdf2-sha256$99999999$" + parts[2] + "$" + parts[3],  // would hold the loop for minutes
        "pbkdf2-sha1$1000$" + parts[2] + "$" + parts[3],
        "pbkdf2-sha256$1000$" + parts[2] + "$" + parts[3].left(10),
        "pbkdf2-sha256$1000$$" + parts[3],
        "pbkdf2-sha256$1000$!!$" + parts[3],
    };
    for (const QString& stored : cases) {
        EXPECT_FALSE(PasswordStorage::verify(stored, digest)) << stored.toStdString();
        // A value of neither form is not an old record, so it is not offered for upgrade either.
        EXPECT_FALSE(PasswordStorage::needsUpgrade(stored)) << stored.toStdString();
    }
    // Equal texts are not enough: the stored one must also be a well-formed digest.
    EXPECT_FALSE(PasswordStorage::verify(digest.toUpper(), digest.toUpper()));
}

TEST_F(PasswordStorageTest, ANewPasswordMustBeADigestOtherThanTheIdentifications) {
    EXPECT_EQ(PasswordStorage::rejectionReason(hashPassword("nueva"), "8-123-456"), std::nullopt);
    // The storage sees only digests, yet it can tell that the password is the identification by
    // hashing the latter and comparing.
    EXPECT_TRUE(PasswordStorage::rejectionReason(hashPassword("8-123-456"), "8-123-456"));
    EXPECT_TRUE(PasswordStorage::rejectionReason("nueva", "8-123-456"));  // the typed text itself
    EXPECT_TRUE(PasswordStorage::rejectionReason("", "8-123-456"));
    // The digest of an empty field is refused by the storage too, not only by the screens.
    EXPECT_TRUE(PasswordStorage::rejectionReason(hashPassword(""), "8-123-456"));
    EXPECT_TRUE(PasswordStorage::rejectionReason(hashPassword(""), ""));
}

TEST_F(PasswordStorageTest, EveryByteOfTheKeyOrDigestCounts) {
    // A comparison cut short would take values that differ only at their end.
    const QString digest = hashPassword("clave");
    const QStringList parts = PasswordStorage::protect(digest).split(u'$');
    QByteArray key = QByteArray::fromBase64(parts[3].toLatin1());
    // Alters the last key byte alone; scheme, count and salt stay valid, so the comparison has to
    // reach the end to notice.
    key[key.size() - 1] = char(key[key.size() - 1] ^ 0x01);
    const QString lastKeyByteFlipped =
        parts[0] + u'$' + parts[1] + u'$' + parts[2] + u'$' + QString::fromLatin1(key.toBase64());
    EXPECT_FALSE(PasswordStorage::verify(lastKeyByteFlipped, digest));

    QString otherLastDigit = digest;
    // Puts another valid digit in the last place, so the text is still a well-formed digest and
    // fails only on comparison.
    otherLastDigit[63] = otherLastDigit[63] == u'0' ? u'1' : u'0';
    EXPECT_FALSE(PasswordStorage::verify(digest, otherLastDigit));
    EXPECT_FALSE(PasswordStorage::verify(otherLastDigit, digest));
}

}  // namespace password_storage_test
