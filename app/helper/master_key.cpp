/*
 * Loads or creates the installation's key file on first use and seals and opens texts with that
 * key. instance() holds a lock while it fills the shared pointer; seal() encrypts and then tags,
 * while open() checks the form, then the tag, and only then decrypts. A text opens only with the
 * key that sealed it, so losing the key file makes the sealed texts unreadable.
 */
#include "helper/master_key.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QStandardPaths>
#include <memory>
#include <stdexcept>

#include "helper/aes_cbc.h"
#include "helper/constant_time.h"

#include <mutex>

namespace {

const QString kPrefix = QStringLiteral("mk1:");
constexpr int kKeyBytes = 32;

std::unique_ptr<MasterKey>& loaded() {
    static std::unique_ptr<MasterKey> key;
    return key;
}

// The window's thread and the storage thread both seal and open texts: the key is loaded once.
std::mutex& loading() {
    static std::mutex m;
    return m;
}

QByteArray readOrCreate(const QString& path) {
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw std::runtime_error("No se puede leer la clave maestra");
        const QByteArray key = existing.readAll();
        // A file of the wrong size is an error and is not replaced: a new key could not open
        // anything sealed before.
        if (key.size() != kKeyBytes)
            throw std::runtime_error("La clave maestra de la instalación está dañada");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return key;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray key = secureRandomBytes(kKeyBytes);
    // QSaveFile writes to a temporary file and renames it on commit(), so an interrupted write
    // leaves no partial key at the path; a failed write() also makes commit() fail.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("No se puede crear la clave maestra");
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    out.write(key);
    if (!out.commit()) throw std::runtime_error("No se puede guardar la clave maestra");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return key;
}

}  // namespace

QString MasterKey::keyFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/master.key";
}

const MasterKey& MasterKey::instance() {
    const std::lock_guard lock(loading());
    auto& key = loaded();
    if (!key) key.reset(new MasterKey(readOrCreate(keyFilePath())));
    return *key;
}

void MasterKey::resetForTesting() {
    const std::lock_guard lock(loading());
    // Destroys the object, so references that instance() returned earlier must not be used
    // afterwards.
    loaded().reset();
}

bool MasterKey::isSealed(const QString& text) {
    // One colon in the prefix and two separators make three; base64 has none. This tests the form
    // only, not the key.
    return text.startsWith(kPrefix) && text.count(':') == 3;
}

// Encrypt-then-MAC, so a text sealed under another key (or altered) is refused for certain rather
// than by the luck of a padding check.
QByteArray MasterKey::mac(const QByteArray& iv, const QByteArray& data) const {
    // The tag gets a key of its own, derived from the master key; changing this label would make
    // open() refuse texts already sealed.
    const QByteArray macKey = QCryptographicHash::hash("kestrova-mac" + _key, QCryptographicHash::Sha256);
    return QMessageAuthenticationCode::hash(iv + data, macKey, QCryptographicHash::Sha256);
}

QString MasterKey::seal(const QString& plain) const {
    const QByteArray iv = secureRandomBytes(16);
    const QByteArray data = aesCbcEncrypt(_key, iv, plain.toUtf8());
    return kPrefix + QString::fromLatin1(iv.toBase64()) + ":" + QString::fromLatin1(data.toBase64()) + ":" +
           QString::fromLatin1(mac(iv, data).toBase64());
}

QString MasterKey::open(const QString& sealed) const {
    const QString refused = QStringLiteral("El texto no está cifrado con la clave de la instalación");
    if (!isSealed(sealed)) throw std::runtime_error(refused.toStdString());
    const QStringList parts = sealed.mid(kPrefix.size()).split(':');
    const auto decode = [](const QString& p) {
        return QByteArray::fromBase64(p.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    };
    // isSealed() saw three colons, one of them in the prefix, so the split gives exactly three
    // parts. Bad base64 decodes to an empty array, and an empty tag fails the comparison.
    const QByteArray iv = decode(parts[0]), data = decode(parts[1]), tag = decode(parts[2]);
    const QByteArray expected = mac(iv, data);
    if (!equalInConstantTime(tag, expected)) throw std::runtime_error(refused.toStdString());
    return QString::fromUtf8(aesCbcDecrypt(_key, iv, data));
}
