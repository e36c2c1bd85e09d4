#include "service/storage_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

StorageThread& StorageThread::instance() {
    // Never destroyed: the thread is stopped by the application's own end, before statics go.
    static auto* const storage = new StorageThread;
    return *storage;
}

StorageThread::StorageThread() {
    _thread.setObjectName(QStringLiteral("almacenamiento"));
    _context = new QObject;
    _context->moveToThread(&_thread);
    start();
}

void StorageThread::start() {
    _thread.start();
    qAddPostRoutine([] { instance().stop(); });
}

void StorageThread::post(std::function<void()> job) {
    // An application made again after one ended (tests) starts the thread again.
    if (!_thread.isRunning()) start();
    QMetaObject::invokeMethod(_context, std::move(job), Qt::QueuedConnection);
}

void StorageThread::runAndWait(std::function<void()> job) {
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

void StorageThread::stop() {
    _thread.requestInterruption();
    _thread.quit();
    _thread.wait();
}
