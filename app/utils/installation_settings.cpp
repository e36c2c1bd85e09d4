/*
 * Reads the installation's INI file and answers questions about it, such as the back-end address
 * and the hosted database port. Constructing the object creates the file or tightens its
 * permissions, reads it into _values, and settles the profile; lookups then work from memory.
 * Problems that leave the settings usable are gathered in _warnings, while a file that cannot be
 * read sets _readError, which value() throws. For a key without a value, the sandbox profile falls
 * back to local defaults and production gives none.
 */
#include "utils/installation_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>
#include <memory>
#include <stdexcept>

#include "utils/worker_thread.h"

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// What a new file holds: the sandbox profile, and every key the installer may set.
constexpr char kNewFileText[] =
    "; Kestrova installation settings. Only the owner of this file may read it.\n"
    "; Write values holding \",\" or \";\" in double quotes.\n"
    "; profile: production, or sandbox to use the local back-end simulator for unset addresses.\n"
    "[general]\n"
    "profile=sandbox\n"
    "\n"
    "[backend]\n"
    "; baseUrl: https, or http on a loopback address only.\n"
    ";baseUrl=\n"
    ";serviceUser=\n"
    ";servicePassword=\n"
    ";serviceSystemCode=\n"
    "\n"
    "[lookup]\n"
    ";baseUrl=\n"
    "\n"
    "[sales]\n"
    ";deletePassword=\n"
    "\n"
    "[hosteddb]\n"
    ";host=\n"
    ";port=\n"
    ";database=\n"
    ";user=\n"
    ";password=\n"
    ";sslmode=\n"
    "\n"
    "[signer]\n"
    ";runtimeDir=\n";

// The local simulator's port: 8787, or the one the run command started it on when that was taken.
QString simulatorPort() {
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("KESTROVA_SANDBOX_SIM_PORT", &ok);
    // An unset or non-numeric variable leaves ok false; that, or a port outside 1 to 65535, gives
    // 8787.
    return ok && port > 0 && port <= 65535 ? QString::number(port) : QStringLiteral("8787");
}

// Unset keys of the sandbox profile point at the local back-end simulator.
std::optional<QString> sandboxDefault(const QString& key) {
    const QString simulator = QStringLiteral("http://127.0.0.1:") + simulatorPort();
    const QHash<QString, QString> defaults{
        {InstallationSettings::kBackendBaseUrl, simulator},
        {InstallationSettings::kLookupBaseUrl, simulator},
        {InstallationSettings::kHostedDbHost, QStringLiteral("127.0.0.1")},
        {InstallationSettings::kHostedDbPort, QStringLiteral("5432")},
        {InstallationSettings::kHostedDbDatabase, QStringLiteral("kestrova")},
    };
    const auto found = defaults.constFind(key);
    // Keys outside this table have no default, so require() fails for them in the sandbox too.
    if (found == defaults.constEnd()) return std::nullopt;
    return *found;
}

// Qt reads the keys of a [general] section as keys without a group.
QString fullKey(const QString& qtKey) {
    // Gives keys one form, section/name: profile becomes general/profile, while backend/baseUrl
    // stays as it is.
    return qtKey.contains(u'/') ? qtKey : QStringLiteral("general/") + qtKey;
}

QString withoutTrailingSlashes(QString text) {
    while (text.endsWith(u'/')) text.chop(1);
    return text;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    // QHostAddress parses literal addresses and looks up no names, so a host name other than
    // localhost is null here and does not count as loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Holds a pointer, so that instance() and reloadForTesting() share one slot and can tell whether
// it has been filled.
std::unique_ptr<InstallationSettings>& current() {
    static std::unique_ptr<InstallationSettings> settings;
    return settings;
}

}  // namespace

const InstallationSettings& InstallationSettings::instance() {
    auto& settings = current();
    // The first call does the constructor's file work; later calls return the same object.
    if (!settings) settings = std::make_unique<InstallationSettings>(defaultPath());
    return *settings;
}

QCoro::Task<InstallationSettings> InstallationSettings::readAgainAside() {
    // The path is copied in the lambda's capture before the work is handed over, so the worker
    // does not touch instance(). The result is a separate object, and the shared one keeps its
    // values.
    QCoro::Task<InstallationSettings> read =
        onWorker([path = instance().path()] { return InstallationSettings(path); });
    co_return co_await std::move(read);
}

void InstallationSettings::reloadForTesting(const QString& path) {
    auto& settings = current();
    // Assigns into the existing object, so references already given out by instance() stay valid
    // and see the new values.
    if (settings)
        *settings = InstallationSettings(path);
    else
        settings = std::make_unique<InstallationSettings>(path);
}

QString InstallationSettings::defaultPath() {
    const QString fromEnv = qEnvironmentVariable("KESTROVA_SETTINGS");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/kestrova.ini");
}

InstallationSettings::InstallationSettings(const QString& path) : _path(path) {
    // Must be taken before the file is created, because the default profile below depends on it.
    const bool existed = QFileInfo::exists(_path);
    if (existed)
        tightenPermissions();
    else
        createOwnerOnly();
    // Checked again because the creation may have failed. In that case nothing is read and
    // _readError stays empty, so lookups still work from the defaults.
    if (QFileInfo::exists(_path)) read();

    const auto profile = _values.constFind(kProfile);
    if (profile == _values.constEnd() || profile->isEmpty()) {
        // A file that was already there and names no profile means production, so leaving the key
        // out does not bring in simulator addresses. Sandbox is the default only where no file
        // existed.
        _profile = existed ? kProduction : kSandbox;
    } else if (*profile == QLatin1String(kSandbox) || *profile == QLatin1String(kProduction)) {
        _profile = *profile;
    } else {
        // A misspelt profile also falls to production, where an unset key is reported as missing
        // instead of pointing at the simulator.
        _profile = kProduction;
        _warnings << QStringLiteral("Perfil de instalación desconocido \"%1\" en %2; se usa production.")
                         .arg(*profile, _path);
    }
}

void InstallationSettings::createOwnerOnly() {
    // Opening a file does not create its folder, so the folder is made first.
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QFile file(_path);
    // Created with its final permissions, so the file is never readable by others, not even briefly.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly) ||
        file.write(kNewFileText) != qint64(sizeof kNewFileText - 1) || !file.flush()) {
        _warnings << QStringLiteral("No se pudo crear el archivo de configuración de instalación %1: %2")
                         .arg(_path, file.errorString());
        file.close();
        file.remove();
    }
}

void InstallationSettings::tightenPermissions() {
#ifndef Q_OS_WIN
    // On Windows the whole body is compiled out, and the permissions are neither checked nor
    // changed.
    constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Only the group and other bits count; a file closed to both is left alone, without a warning.
    if ((QFile::permissions(_path) & kOthers) == 0) return;
    // A warning is left even on success, since others may have read the file before. Neither
    // outcome stops the settings from being read.
    if (QFile::setPermissions(_path, kOwnerOnly)) {
        _warnings << QStringLiteral(
                         "El archivo de configuración de instalación %1 era accesible para otros usuarios; "
                         "se restringió a su propietario.")
                         .arg(_path);
    } else {
        _warnings
            << QStringLiteral(
                   "El archivo de configuración de instalación %1 es accesible para otros usuarios y no "
                   "se pudieron restringir sus permisos.")
                   .arg(_path);
    }
#endif
}

void InstallationSettings::read() {
    // Opening the file directly gives the system's error text, while QSettings reports only a
    // status code.
    QFile probe(_path);
    if (!probe.open(QIODevice::ReadOnly)) {
        _readError = QStringLiteral("No se pudo leer la configuración de instalación %1: %2")
                         .arg(_path, probe.errorString());
        return;
    }
    probe.close();

    const QSettings settings(_path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        _readError =
            QStringLiteral("El archivo de configuración de instalación %1 no tiene un formato válido.")
                .arg(_path);
        return;
    }
    for (const QString& qtKey : settings.allKeys()) {
        const QVariant raw = settings.value(qtKey);
        const QString key = fullKey(qtKey);
        // QSettings splits an unquoted value at its commas, so a,b arrives as a list. Such keys
        // are kept apart for value() to throw on, instead of passing on a value that has been cut
        // up.
        if (raw.typeId() == QMetaType::QStringList)
            _listValued << key;
        else
            _values.insert(key, raw.toString());
    }
    warnOfUnquotedSemicolons();
}

void InstallationSettings::warnOfUnquotedSemicolons() {
    // Reads the file a second time as plain text, because QSettings has already dropped what
    // follows an unquoted semicolon.
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Skips comments, lines without "=", and lines with nothing before it, where equals is 0.
        if (line.startsWith(u';') || line.startsWith(u'#') || equals <= 0) continue;
        const QString rawValue = line.mid(equals + 1).trimmed();
        // The first character alone decides whether a value counts as quoted: a;b warns, "a;b"
        // does not.
        if (!rawValue.startsWith(u'"') && rawValue.contains(u';')) {
            const QString name = line.left(equals).trimmed();
            // Builds the same section/name form as fullKey, so a warning names a setting as the
            // errors do.
            const QString key =
                group.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0 || group.isEmpty()
                    ? QStringLiteral("general/") + name
                    : group + u'/' + name;
            _warnings
                << QStringLiteral(
                       "En la configuración de instalación, el valor de %1 tiene \";\" sin comillas y se lee "
                       "solo hasta ahí; escríbalo entre comillas dobles.")
                       .arg(key);
        }
    }
}

std::optional<QString> InstallationSettings::value(const QString& key) const {
    // Thrown at lookup and not during construction, so the object and its warnings exist even when
    // the file cannot be read.
    if (!_readError.isEmpty()) throw std::runtime_error(_readError.toStdString());
    // Tested before the fallback, so a value split at a comma is reported and not replaced by a
    // sandbox default.
    if (_listValued.contains(key)) {
        throw std::runtime_error(QStringLiteral("La configuración de instalación %1 tiene \",\" sin "
                                                "comillas; escríbala entre comillas dobles.")
                                     .arg(key)
                                     .toStdString());
    }
    const auto found = _values.constFind(key);
    // An empty value counts as unset and goes on to the fallback, just as if its line were left
    // out.
    if (found != _values.constEnd() && !found->isEmpty()) return *found;
    if (isSandbox()) return sandboxDefault(key);
    return std::nullopt;
}

// Turns a missing value into an exception; value() is the one to call where absence is acceptable.
QString InstallationSettings::require(const QString& key) const {
    std::optional<QString> found = value(key);
    if (!found)
        throw std::runtime_error(
            QStringLiteral("Falta la configuración de instalación: %1").arg(key).toStdString());
    return *found;
}

QUrl InstallationSettings::backendBaseUrl() const {
    const QString text = require(kBackendBaseUrl);
    QUrl url(text, QUrl::StrictMode);
    // Strict mode refuses malformed text instead of repairing it. The other tests catch text that
    // parses but names no server, such as a bare path.
    if (!url.isValid() || url.host().isEmpty() || url.isRelative()) {
        throw std::runtime_error(QStringLiteral("La dirección del back-end (%1) no es una dirección válida.")
                                     .arg(kBackendBaseUrl)
                                     .toStdString());
    }
    const QString scheme = url.scheme().toLower();
    // Plain http passes only for a loopback host, where the traffic stays on the machine; other
    // schemes are refused even there.
    if (scheme != QLatin1String("https") &&
        !(scheme == QLatin1String("http") && isLoopbackHost(url.host()))) {
        // RemoveUserInfo keeps a user name or password written into the address out of the
        // message.
        throw std::runtime_error(
            QStringLiteral("La dirección del back-end (%1) debe usar https; solo una dirección "
                           "local (127.0.0.1, localhost, ::1) puede usar http: %2")
                .arg(kBackendBaseUrl, url.toDisplayString(QUrl::RemoveUserInfo))
                .toStdString());
    }
    // Only the path changes: /api/ becomes /api, and a lone / becomes empty.
    url.setPath(withoutTrailingSlashes(url.path()));
    return url;
}

std::optional<QString> InstallationSettings::lookupBaseUrl() const {
    std::optional<QString> found = value(kLookupBaseUrl);
    // An unset address stays nullopt and is no error here, unlike in backendBaseUrl.
    if (found) *found = withoutTrailingSlashes(*found);
    return found;
}

std::optional<int> InstallationSettings::hostedDbPort() const {
    const std::optional<QString> found = value(kHostedDbPort);
    // Unset gives nullopt, while a value that is present but wrong throws, so a typing mistake is
    // not taken for a missing setting.
    if (!found) return std::nullopt;
    bool ok = false;
    const int port = found->toInt(&ok);
    // toInt leaves ok false for text such as "54a" and for numbers too large for an int; 0 parses,
    // so the range test has to refuse it.
    if (!ok || port < 1 || port > 65535) {
        throw std::runtime_error(
            QStringLiteral("La configuración de instalación %1 no es un número de puerto válido.")
                .arg(kHostedDbPort)
                .toStdString());
    }
    return port;
}
