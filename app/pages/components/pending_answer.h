#pragma once

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A one-time answer that coroutines can await: a dialog's chosen button, a sheet being closed. The
// answer outlives the widget that gives it, so a waiter still gets it when the widget is deleted
// right after answering. Waiters resume on the next turn of the event loop, never inside the
// handler that gave the answer.
template <typename T>
class PendingAnswer {
  public:
    PendingAnswer() : _state(std::make_shared<State>()) {}

    // The first answer counts; later ones are ignored.
    void resolve(T value) {
        if (_state->value) return;
        _state->value.emplace(std::move(value));
        for (std::coroutine_handle<> waiter : std::exchange(_state->waiters, {})) {
            if (QCoreApplication::instance() == nullptr) {
                waiter.resume();
                continue;
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }

    // Ends with the answer; at once when it is already given.
    QCoro::Task<T> wait() const { return waitOn(_state); }

  private:
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

    // Holds a plain pointer: the waiting frame keeps the state alive. Named before it is awaited: GCC
    // 12 may destroy a temporary awaiter twice.
    struct Awaiter {
        State* state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<T> waitOn(std::shared_ptr<State> state) {
        Awaiter answered{state.get()};
        co_await answered;
        co_return T(*state->value);
    }

    std::shared_ptr<State> _state;
};
