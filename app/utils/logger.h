#pragma once

#include <qcoro/qcorotask.h>
#include <QFile>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

enum class LogLevel : int {
    ALL = 0,
    FINEST = 300,
    FINER = 400,
    FINE = 500,
    CONFIG = 700,
    INFO = 800,
    WARNING = 900,
    SEVERE = 1000,
    SHOUT = 1200,
    OFF = 2000
};

// "WARNING", "SEVERE", ...; a value outside the enumeration gives its number.
QString logLevelName(LogLevel level);

struct LogRecord {
    std::chrono::system_clock::time_point time;
    LogLevel level = LogLevel::INFO;
    QString loggerName;
    QString message;
    std::optional<QString> error;
    std::optional<QString> stackTrace;
};

// Named loggers, created on first use and living for the whole process. One level, the root level,
// applies to all of them; every record at or above it goes to the root logger's listeners.
class Logger {
  public:
    using Listener = std::function<void(const LogRecord&)>;

    static Logger& named(const QString& name);  // the empty name is the root logger
    static void setRootLevel(LogLevel level);
    static LogLevel rootLevel();
    static bool isLoggable(LogLevel level);

    // Listeners run in subscription order, one record at a time; a listener that throws is skipped.
    static int subscribe(Listener listener);
    static void unsubscribe(int id);

    void log(LogLevel level, const QString& message, std::optional<QString> error = {},
             std::optional<QString> stack = {});
    void severe(const QString& m, std::optional<QString> e = {}, std::optional<QString> s = {});
    void warning(const QString& m, std::optional<QString> e = {}, std::optional<QString> s = {});
    void info(const QString& m, std::optional<QString> e = {}, std::optional<QString> s = {});
    void fine(const QString& m, std::optional<QString> e = {}, std::optional<QString> s = {});
    void shout(const QString& m, std::optional<QString> e = {}, std::optional<QString> s = {});

    explicit Logger(QString name) : _name(std::move(name)) {}
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

  private:
    QString _name;
};

// The one logger of the application's own code, "logs_kestrova".
Logger& appLog();

// Text form of a caught exception, for the error slot of a record.
QString errorText(const std::exception& error);

// What the log writer applies to every line, the one place where logs are masked: Authorization
// values, bearer tokens, tokens, passwords, API keys, recovery codes and certificate data; the
// receiver of an invoice (name, tax number, address, e-mail, telephone) by structure, in the
// request's JSON (also JSON escaped inside a JSON text) and in the rFE document, whatever the
// length of the value; and every value of the LogPersonalData alive at that moment.
QString redactSecrets(const QString& text);

// The personal data of the customer an operation works for (the receiver of a document, a customer
// being sent). While it lives, the log writer masks it wherever a line quotes it, whole or in part:
// each value, and each word of it (a service's refusal quotes one surname, "Peña"), in any letter
// case, with or without accents and in JSON's and XML's escaped forms (O"Brien as O\"Brien); and,
// of its numbers (identifications, telephones), each run of digits holding four digits in a row of
// one of them, separators left out (8-765-4321 quoted as 87654321, a telephone with its country
// code). A value or word of two characters is masked only where it stands as a word of its own,
// digits only where they are not a piece of a longer number (a date, an amount), and single letters
// and connectives ("de", "la") are not words of anyone. The values of the document's own fields
// other than the receiver's (the issuer, dates, amounts, codes) in a request's JSON or an rFE
// document are never masked for it: they are the store's, however alike.
class LogPersonalData {
  public:
    explicit LogPersonalData(const QStringList& texts, const QStringList& numbers = {});
    // The receiver's own values in an invoice request: name, address and e-mail as texts, tax
    // number or foreign id and telephone as numbers (the final consumer's placeholder is no one's).
    static LogPersonalData ofReceiver(const nlohmann::ordered_json& request);
    ~LogPersonalData();
    LogPersonalData(const LogPersonalData&) = delete;
    LogPersonalData& operator=(const LogPersonalData&) = delete;

  private:
    int _id;
};

// The rotating log file "app.log" in "logs" under the application-support folder.
//
// A record logged on the window's thread is formatted there (masked as it is logged) and queued;
// the worker thread writes what is queued as one batch, so the window never waits on the disk. A
// record logged on any other thread is written at once, after what was queued before it. Every batch
// is written through to the file before the next one starts, so a crash loses at most the batch being
// written and the records queued behind it; what is queued at the application's end is written then.
class AppLogger {
  public:
    static constexpr qint64 kRotateAtBytes = 5 * 1024 * 1024;
    static constexpr int kRotatedFiles = 3;

    // Sets the root level to INFO, subscribes the line writer, opens the file (on the worker) and
    // writes the start line. Fails when the logs folder cannot be created.
    static QCoro::Task<void> init();
    static QString _logsDir();
    static QCoro::Task<void> _initFileSink();
    // Rotates when the file has reached the limit (the size written to it, tracked since it was
    // opened); fails when a delete or rename fails.
    static QCoro::Task<void> _checkRotation();

    // Writes what is queued on the calling thread and returns once it is in the file: for the
    // application's end and tests, and for the worker's batches.
    static void flush();

    // The line of one record, secrets masked, CR/LF of message and error escaped, "\n" at the end.
    static QString formatLine(const LogRecord& record);
    // "--- App start 2024-03-05 14:07:09.123456 ---" (without the line feed).
    static QString startLine(std::chrono::system_clock::time_point time);
    // Local time of `time` as "2024-03-05T14:07:09.123456"; the microseconds only when not zero.
    static QString isoLocalTime(std::chrono::system_clock::time_point time, QChar separator = u'T');

    // The current log file, empty before the sink was set up.
    static QString logFilePath();

    static void resetForTesting();

  private:
    static void _writeRecord(const LogRecord& record);
    static void _queue(QByteArray line);
    static void _openFile(const QString& dir);
    static void _writeBytes(const QByteArray& bytes);
    static bool _openSink(QIODevice::OpenMode mode);
    static void _closeSink();
    static QString _rotateIfDue();
    static QString _rotatedPath(int number);

    // The writer's state: used by one thread at a time, under the writer's lock.
    static QString _logFile;
    static std::unique_ptr<QFile> _sink;
    static qint64 _size;  // bytes in the file: read once at opening, then counted as written
    static bool _failureReported;
    static std::optional<int> _subscription;
};
