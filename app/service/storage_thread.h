#pragma once

// The one thread of the application besides the window's: the local database's connection is
// opened there, and what runs there reaches the window's thread only through the futures of run().

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class StorageThread {
  public:
    // Started on first use; at the end of the application it is asked to stop and waited for.
    static StorageThread& instance();

    QThread* thread() { return &_thread; }
    bool isCurrent() const { return QThread::currentThread() == &_thread; }
    // Whether the application is ending: a long step in progress gives up (its transaction rolls
    // back and the next opening does it again).
    bool stopping() const { return _thread.isInterruptionRequested(); }

    // Runs `body` on the storage thread, after what was given to run before it; the future carries
    // its result or its failure. The body's captures and result cross threads: values only.
    template <typename F>
    auto run(F body) -> QFuture<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        auto promise = std::make_shared<QPromise<R>>();
        promise->start();
        QFuture<R> future = promise->future();
        post([promise, body = std::move(body)]() mutable {
            try {
                if constexpr (std::is_void_v<R>)
                    body();
                else
                    promise->addResult(body());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Runs `job` on the storage thread, after what was given to run before it.
    void post(std::function<void()> job);
    // Runs `job` on the storage thread and waits for it to end, rethrowing its failure: for the
    // application's own end and tests, never for the window while it is shown.
    void runAndWait(std::function<void()> job);

  private:
    StorageThread();
    void start();
    void stop();

    QThread _thread;
    QObject* _context = nullptr;  // lives on the thread: the queued jobs are delivered to it
};
