#pragma once

#include <QString>
#include <optional>

// How a user's password digest (helper/password_hash.h) is kept in the database: a salted
// PBKDF2-HMAC-SHA256 of the digest text, in a form that names its own parameters:
//   "pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>"
// Versions before this one stored the bare 64-hex digest; such a value still verifies and is
// replaced by the protected form once it has (needsUpgrade).
class PasswordStorage {
  public:
    static constexpr int kIterations = 310000;

    // The protected form of a digest, with a fresh random salt.
    static QString protect(const QString& digest);
    // Whether `digest` is the one that `stored` was made from; compared in constant time. A stored
    // value that is neither form never verifies.
    static bool verify(const QString& stored, const QString& digest);
    // True for a bare legacy digest, and for a protected form made with fewer iterations than now.
    static bool needsUpgrade(const QString& stored);
    static bool isProtected(const QString& stored);

    // Why a digest may not become a user's new password, or none when it may: it must be a digest
    // (never the typed text), never the digest of the empty text and never the digest of the user's
    // own identification.
    static std::optional<QString> rejectionReason(const QString& digest, const QString& identificacion);

    // The iterations used by protect(); tests lower it to run fast. Verification always uses the
    // count that the stored form names.
    static int iterations();
    static void setIterationsForTesting(int iterations);
};
