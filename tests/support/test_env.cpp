/*
 * Gives tests their own user folders and ways to wait for asynchronous work while the event loop
 * keeps turning. spinUntil waits for a condition, settle for queued work to drain.
 */
#include "support/test_env.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include "service/storage/storage_thread.h"
#include "utils/worker_thread.h"

namespace kestrova::test {

void pointHomeAt(const QString& home) {
    const auto set = [&](const char* name, const QString& sub) {
        const QString path = sub.isEmpty() ? home : home + "/" + sub;
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    };
    set("HOME", QString());
    set("XDG_CONFIG_HOME", ".config");
    set("XDG_DATA_HOME", ".local/share");
    set("XDG_CACHE_HOME", ".cache");
    set("XDG_STATE_HOME", ".local/state");
    set("XDG_RUNTIME_DIR", "runtime");
    // The XDG rules require the runtime folder to be accessible to its owner only, and Qt checks
    // this.
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Qt reads the user folders from user-dirs.dirs; without one they default under HOME.
    QFile::remove(home + "/.config/user-dirs.dirs");
}

// `done` is tested before the deadline, so a condition that already holds succeeds even with a
// zero limit. It is called repeatedly and must bear that.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // occupying a processor.
        if (!done()) QThread::msleep(1);
    }
    return true;
}

void settle() {
    // A chain of more reads than there are rounds can still be unfinished afterwards.
    for (int round = 0; round < 4; ++round) {
        StorageThread::instance().runAndWait([] {});
        workerThread().runAndWait([] {});
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QString childProgram(const QString& name) {
    return QStringLiteral(KESTROVA_BINARY_DIR) + "/test-bin/" + name;
}

}  // namespace kestrova::test
