#include "utils/worker_thread.h"

JobThread& workerThread() {
    // Never destroyed: the thread is stopped by the application's own end, before statics go.
    static auto* const worker = new JobThread(QStringLiteral("trabajo"));
    return *worker;
}
