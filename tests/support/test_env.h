#pragma once

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace kestrova::test {

// Sets HOME and the XDG folders of this process to folders below `home`.
void pointHomeAt(const QString& home);

// Runs the event loop until `done` holds or the time runs out; true when it held.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Lets what the last action started run to its end without waiting a fixed time: the storage and
// worker threads run everything queued there and the window's loop delivers the answers, over a few
// rounds (an answer may start another read). What a timer delays is not covered: wait on the timer's own
// interval for that. For checks that something did NOT happen, and for waits with no signal to spy.
void settle();

namespace detail {
// QCoro::waitFor never returns when the task throws, so the task runs inside a wrapper that catches
// its failure; the failure is rethrown once the wait is over.
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* failure) {
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *failure = std::current_exception();
    }
}
inline QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::exception_ptr* failure) {
    try {
        co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
}
}  // namespace detail

// Runs a coroutine to its end on the event loop and gives its result (or rethrows its failure).
template <typename T>
T run(QCoro::Task<T>&& task) {
    std::optional<T> result;
    std::exception_ptr failure;
    QCoro::waitFor(detail::capture(std::move(task), &result, &failure));
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}
inline void run(QCoro::Task<void>&& task) {
    std::exception_ptr failure;
    QCoro::waitFor(detail::captureVoid(std::move(task), &failure));
    if (failure) std::rethrow_exception(failure);
}

// Path of a helper program built from tests/**/*_child.cpp.
QString childProgram(const QString& name);

}  // namespace kestrova::test
