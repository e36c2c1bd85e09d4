#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/reactive/observable.h"

enum class AsyncStatus { loading, data, error };

// The part of a computed value that does not depend on its type: status, failure, runs and waiters.
//
// Life of a computed value:
// - It is "loading" from construction until its first run ends. The first run starts on the next
//   turn of the event loop, so the owner finishes building the members the computation reads; a
//   call to refresh() or result() before that starts it at once.
// - A change of any dependency, or refresh(), starts a new run; `changed` is emitted on every change
//   of status (loading -> data, data -> loading, loading -> error, ...).
// - Only the newest run counts: a run that ends after a newer one has started is dropped.
// - While loading and in error, value() still holds the value of the last run that succeeded.
// - A value made to start on its first read (StartOn::firstRead) runs nothing until result() or
//   refresh() is first called; until then it stays loading and ignores its dependencies, so a
//   costly value nobody shows costs nothing. From then on it behaves as any other.
class ComputedBase : public ObservableBase {
  public:
    enum class StartOn { construction, firstRead };

    ~ComputedBase() override;

    AsyncStatus status() const { return _status; }
    bool isLoading() const { return _status == AsyncStatus::loading; }
    bool hasError() const { return _status == AsyncStatus::error; }
    // The failure text of the last run when in error; empty otherwise.
    const QString& error() const { return _error; }

    // Starts a new run; the one in progress, if any, no longer counts.
    void refresh();

  protected:
    // Outlives the computed value for the runs and waiters still suspended on it.
    struct Life {
        bool alive = true;
        std::vector<std::coroutine_handle<>> waiters;
    };

    ComputedBase(const std::vector<ObservableBase*>& dependencies, QObject* parent,
                 StartOn start = StartOn::construction);

    // Starts the computation of run `generation`; the run reports back through finishRun().
    virtual void launch(quint64 generation) = 0;

    // For a run that has ended: whether its result still counts.
    static bool counts(const std::shared_ptr<Life>& life, const ComputedBase* self, quint64 generation) {
        return life->alive && self->_generation == generation;
    }
    // Settles the newest run: data when `failure` is null (the value is already stored), error otherwise.
    void finishRun(std::exception_ptr failure);

    void startIfIdle();
    // Ends when the computed value is no longer loading; throws if it is destroyed first.
    QCoro::Task<> settled();

    const std::shared_ptr<Life>& life() const { return _life; }
    const std::exception_ptr& failure() const { return _failure; }

  private:
    void startRun();

    std::shared_ptr<Life> _life = std::make_shared<Life>();
    AsyncStatus _status = AsyncStatus::loading;
    QString _error;
    std::exception_ptr _failure;
    quint64 _generation = 0;
    bool _started = false;
};

// A value computed by a coroutine, re-computed when a value it reads changes. The dependencies are
// named explicitly, because what a computation reads after a co_await cannot be tracked.
//
// Every run holds its own reference to the computation, so a coroutine lambda's captures stay valid
// across its co_awaits, even when the computed value is destroyed while the run is suspended; the
// result of such a run is dropped.
template <typename T>
class Computed : public ComputedBase {
    static_assert(!std::is_void_v<T> && !std::is_reference_v<T>, "Computed holds a value");

  public:
    using Computation = std::function<QCoro::Task<T>()>;

    explicit Computed(Computation computation, const std::vector<ObservableBase*>& dependencies = {},
                      QObject* parent = nullptr)
        : ComputedBase(dependencies, parent),
          _computation(std::make_shared<const Computation>(std::move(computation))) {}
    Computed(Computation computation, const std::vector<ObservableBase*>& dependencies, StartOn start)
        : ComputedBase(dependencies, nullptr, start),
          _computation(std::make_shared<const Computation>(std::move(computation))) {}

    // The value of the last run that succeeded, kept while loading and in error; none before the first.
    const std::optional<T>& value() const { return _value; }
    bool hasValue() const { return _value.has_value(); }

    // Waits while loading (for the newest run, should another start meanwhile), then gives the value
    // or rethrows the failure. When not loading it answers at once, without a new run.
    QCoro::Task<T> result() {
        startIfIdle();
        co_await settled();
        // Still alive here: settled() throws otherwise, and nothing was awaited since.
        if (status() == AsyncStatus::error) std::rethrow_exception(failure());
        co_return T(*_value);  // a copy: QCoro moves out of the returned expression
    }

  protected:
    void launch(quint64 generation) override { run(this, life(), _computation, generation); }

  private:
    // A free-standing coroutine: everything it uses after the co_await is held by value in its frame.
    static QCoro::Task<> run(Computed* self, std::shared_ptr<Life> life,
                             std::shared_ptr<const Computation> computation, quint64 generation) {
        std::optional<T> value;
        std::exception_ptr failure;
        try {
            value.emplace(co_await (*computation)());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!counts(life, self, generation)) co_return;
        if (!failure) self->_value = std::move(value);
        self->finishRun(failure);
    }

    std::shared_ptr<const Computation> _computation;
    std::optional<T> _value;
};
