#pragma once

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// What the installer sets for this machine, read from one INI file that only its owner may read:
// $KESTROVA_SETTINGS when set, else "kestrova.ini" in the application's config folder. The file
// is read once (a caller may read it again, readAgainAside()); nothing else in the application reads
// installation settings.
//
// Profiles: "production" (no defaults) and "sandbox" (unset addresses point at the local back-end
// simulator, on 127.0.0.1:8787 or the port that the run command names in KESTROVA_SANDBOX_SIM_PORT). When no
// file exists yet, one is created owner-only holding profile=sandbox, so a fresh machine runs end to end
// locally until the installer fills it in. A file without a profile is production.
//
// Values holding "," or ";" must be written in double quotes: unquoted, the INI reader takes ";" as
// the start of a comment and "," as a list separator.
class InstallationSettings {
  public:
    static constexpr const char* kProfile = "general/profile";
    static constexpr const char* kBackendBaseUrl = "backend/baseUrl";
    static constexpr const char* kServiceUser = "backend/serviceUser";
    static constexpr const char* kServicePassword = "backend/servicePassword";
    static constexpr const char* kServiceSystemCode = "backend/serviceSystemCode";
    static constexpr const char* kLookupBaseUrl = "lookup/baseUrl";
    static constexpr const char* kSaleDeletePassword = "sales/deletePassword";
    static constexpr const char* kHostedDbHost = "hosteddb/host";
    static constexpr const char* kHostedDbPort = "hosteddb/port";
    static constexpr const char* kHostedDbDatabase = "hosteddb/database";
    static constexpr const char* kHostedDbUser = "hosteddb/user";
    static constexpr const char* kHostedDbPassword = "hosteddb/password";
    static constexpr const char* kHostedDbSslMode = "hosteddb/sslmode";
    static constexpr const char* kSignerRuntimeDir = "signer/runtimeDir";

    static constexpr const char* kProduction = "production";
    static constexpr const char* kSandbox = "sandbox";

    // The process-wide settings, read on first use from defaultPath().
    static const InstallationSettings& instance();
    // The file of instance() read again as it is now: for the settings that a running application
    // takes up at their next use, without a restart (the hosted database's connection, the
    // sale-deletion password). The file is read on the worker thread; the values come back.
    static QCoro::Task<InstallationSettings> readAgainAside();
    // Re-reads instance() from `path`; references taken earlier see the new values. Qt caches a
    // settings file by size and modification time, so give each content a file of its own.
    static void reloadForTesting(const QString& path);
    static QString defaultPath();

    // Reads (and, when absent, creates) the file at `path`. Never throws: problems show up as
    // warnings() or as errors from the getters.
    explicit InstallationSettings(const QString& path);

    const QString& path() const { return _path; }
    // "production" or "sandbox".
    const QString& profile() const { return _profile; }
    bool isSandbox() const { return _profile == QLatin1String(kSandbox); }
    // Texts for the log at start-up (permissions tightened, unknown profile, unquoted ";").
    // They never hold a setting's value.
    const QStringList& warnings() const { return _warnings; }

    // The value of `key` ("group/name"), or the profile's default; none when unset or empty.
    // Throws std::runtime_error when the file could not be read or the value is malformed.
    std::optional<QString> value(const QString& key) const;
    // As value(), but a missing setting throws std::runtime_error
    // "Falta la configuración de instalación: <key>".
    QString require(const QString& key) const;

    // The back-end base address without a trailing "/". Throws when missing, malformed, or not
    // https while its host is not a loopback address (127.0.0.0/8, localhost, ::1).
    QUrl backendBaseUrl() const;
    // The invoice look-up page's base address without a trailing "/".
    std::optional<QString> lookupBaseUrl() const;
    std::optional<QString> serviceUser() const { return value(kServiceUser); }
    std::optional<QString> servicePassword() const { return value(kServicePassword); }
    std::optional<QString> serviceSystemCode() const { return value(kServiceSystemCode); }
    std::optional<QString> saleDeletePassword() const { return value(kSaleDeletePassword); }
    std::optional<QString> hostedDbHost() const { return value(kHostedDbHost); }
    // Throws when set to anything but a port number (1-65535).
    std::optional<int> hostedDbPort() const;
    std::optional<QString> hostedDbDatabase() const { return value(kHostedDbDatabase); }
    std::optional<QString> hostedDbUser() const { return value(kHostedDbUser); }
    std::optional<QString> hostedDbPassword() const { return value(kHostedDbPassword); }
    std::optional<QString> hostedDbSslMode() const { return value(kHostedDbSslMode); }
    std::optional<QString> signerRuntimeDir() const { return value(kSignerRuntimeDir); }

  private:
    void createOwnerOnly();
    void tightenPermissions();
    void read();
    void warnOfUnquotedSemicolons();

    QString _path;
    QString _profile;
    QString _readError;
    QHash<QString, QString> _values;
    QStringList _listValued;  // keys whose unquoted value held "," (read by Qt as a list)
    QStringList _warnings;
};
