#pragma once

// A thread of the application's own that runs the jobs given to it one after another, in order.
// Jobs capture values and give back values: what they make is handed to the awaiting thread by a
// move, never copied there (QCoro's awaiter of a QFuture<T> copies its result out of the future).

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class JobThread {
  public:
    explicit JobThread(const QString& name);
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    QThread* thread() { return &_thread; }
    bool isCurrent() const { return QThread::currentThread() == &_thread; }

    // Runs `body` on the thread, after what was given to run before it; the future carries its
    // result or its failure. For small results (a handle, an outcome): a list goes through
    // onThread(), which moves it across.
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

    // Runs `job` on the thread, after what was given to run before it.
    void post(std::function<void()> job);
    // Runs `job` on the thread and waits for it to end, rethrowing its failure: for the
    // application's own end and tests, never for the window while it is shown.
    void runAndWait(std::function<void()> job);

  private:
    void start();
    void stop();

    QThread _thread;
    QObject* _context = nullptr;  // lives on the thread: the queued jobs are delivered to it
};

// A result made on one thread and taken on another: the running side fills it once, the awaiting
// side takes it by a move after done() has finished. Copies share the one slot.
template <typename R>
class Handover {
  public:
    Handover() : _state(std::make_shared<State>()) { _state->promise.start(); }

    // On the running thread: runs `body` and keeps its result or its failure, then wakes the
    // awaiting side.
    template <typename F>
    void fill(F& body) {
        try {
            if constexpr (std::is_void_v<R>)
                body();
            else
                _state->value.emplace(body());
        } catch (...) {
            _state->promise.setException(std::current_exception());
        }
        _state->promise.finish();
    }

    // Waits for the result and moves it out; rethrows the body's failure.
    QCoro::Task<R> take() const {
        const std::shared_ptr<State> state = _state;
        QFuture<void> done = state->promise.future();
        co_await done;
        if constexpr (!std::is_void_v<R>) {
            R out = std::move(*state->value);
            state->value.reset();
            co_return out;
        }
    }

  private:
    struct Empty {};
    struct State {
        QPromise<void> promise;
        std::optional<std::conditional_t<std::is_void_v<R>, Empty, R>> value;
    };
    std::shared_ptr<State> _state;
};

// Runs `body` on `thread` and resumes the caller with its result moved over, or its failure. The
// thread is one of the application's, alive until its end.
template <typename F>
QCoro::Task<std::invoke_result_t<F&>> onThread(JobThread* thread, F body) {
    using R = std::invoke_result_t<F&>;
    Handover<R> result;
    thread->post([result, body = std::move(body)]() mutable { result.fill(body); });
    QCoro::Task<R> taken = result.take();
    co_return co_await std::move(taken);
}
