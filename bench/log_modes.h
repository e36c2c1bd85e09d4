// The application log during a benchmark, either as the application writes it (records queued on
// the window's thread and written in batches by the worker) or, as the reference, the way it was
// written before: each record's line written unbuffered on the thread that logged it, after a look
// at the file's size for the rotation.
#pragma once

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <optional>

#include "utils/logger.h"

namespace bench {

class LogMode {
  public:
    // Starts the application's log in the benchmark's home; with `onTheLoggingThread`, swaps its
    // writer for the reference's.
    explicit LogMode(bool onTheLoggingThread) {
        AppLogger::resetForTesting();
        QCoro::waitFor(AppLogger::init());
        if (!onTheLoggingThread) return;
        const QString path = AppLogger::logFilePath();
        AppLogger::resetForTesting();
        Logger::setRootLevel(LogLevel::WARNING);  // as it was: no INFO lines
        auto file = std::make_shared<QFile>(path);
        file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        _subscription = Logger::subscribe([file, path](const LogRecord& record) {
            const bool full = QFileInfo(path).size() >= AppLogger::kRotateAtBytes;
            benchmark::DoNotOptimize(full);
            file->write(AppLogger::formatLine(record).toUtf8());
            file->flush();
        });
    }
    ~LogMode() {
        if (_subscription) Logger::unsubscribe(*_subscription);
        AppLogger::resetForTesting();
    }
    LogMode(const LogMode&) = delete;
    LogMode& operator=(const LogMode&) = delete;

  private:
    std::optional<int> _subscription;
};

}  // namespace bench
