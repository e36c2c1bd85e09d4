/*
 * Runs queued jobs through the thread's event loop, by way of a context object that lives on it.
 * Threads that have started stay listed in started() until the application's end stops them; a
 * later post() starts them again.
 */
#include "utils/job_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <vector>

namespace {

// The threads started under the current application, stopped at its end.
std::vector<JobThread*>& started() {
    static std::vector<JobThread*> threads;
    return threads;
}

}  // namespace

JobThread::JobThread(const QString& name) {
    _thread.setObjectName(name);
    _context = new QObject;
    _context->moveToThread(&_thread);
    start();
}

void JobThread::start() {
    _thread.start();
    // The routine empties the list, so the first start after an application's end registers a new
    // one.
    if (started().empty())
        qAddPostRoutine([] {
            for (JobThread* t : std::exchange(started(), {})) t->stop();
        });
    if (std::find(started().begin(), started().end(), this) == started().end()) started().push_back(this);
}

void JobThread::post(std::function<void()> job) {
    // An application made again after one ended (tests) starts the thread again.
    if (!_thread.isRunning()) start();
    QMetaObject::invokeMethod(_context, std::move(job), Qt::QueuedConnection);
}

void JobThread::runAndWait(std::function<void()> job) {
    // On the thread itself, waiting would block the very loop that has to run the job.
    if (isCurrent()) {
        job();
        return;
    }
    std::exception_ptr failure;
    QFuture<void> done = run([&job, &failure] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    done.waitForFinished();
    if (failure) std::rethrow_exception(failure);
}

void JobThread::stop() {
    _thread.requestInterruption();
    _thread.quit();
    _thread.wait();
}
