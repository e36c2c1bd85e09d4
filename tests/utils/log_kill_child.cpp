// Logs a batch on the window's thread and waits until the writer has taken it, then logs a second
// batch and is killed at once ("kill") or ends as the application does ("end"). Prints the log's
// path and "written" once the first batch was taken.
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "utils/logger.h"
#include "utils/worker_thread.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const bool kill = std::strcmp(argv[1], "kill") == 0;
    {
        QCoreApplication app(argc, argv);
        QCoro::waitFor(AppLogger::init());
        for (int n = 0; n < 500; ++n) appLog().warning(QStringLiteral("lote 1, registro %1").arg(n));
        workerThread().runAndWait([] {});
        std::fputs((AppLogger::logFilePath() + QStringLiteral("\nwritten\n")).toLocal8Bit().constData(),
                   stdout);
        std::fflush(stdout);
        for (int n = 0; n < 500; ++n) appLog().warning(QStringLiteral("lote 2, registro %1").arg(n));
        if (kill) std::raise(SIGKILL);
    }
    return 0;
}
