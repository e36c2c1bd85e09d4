#pragma once

#include <QByteArray>
#include <QString>

// The per-installation master key that keeps secrets encrypted at rest (the store's API key, the
// certificate password): 32 random bytes in an owner-only file "master.key" in the application-data
// folder, made on first use.
class MasterKey {
  public:
    static const MasterKey& instance();
    // Forgets the loaded key, so the next instance() reads (or makes) the file again.
    static void resetForTesting();
    static QString keyFilePath();

    // AES-256-CBC under the master key with a fresh random IV and an HMAC-SHA256 tag:
    // "mk1:" + base64(IV) + ":" + base64(data) + ":" + base64(tag).
    QString seal(const QString& plain) const;
    // Throws std::runtime_error when the text is not sealed by this installation's key.
    QString open(const QString& sealed) const;
    static bool isSealed(const QString& text);

    const QByteArray& key() const { return _key; }

  private:
    explicit MasterKey(QByteArray key) : _key(std::move(key)) {}
    QByteArray mac(const QByteArray& iv, const QByteArray& data) const;
    QByteArray _key;
};
