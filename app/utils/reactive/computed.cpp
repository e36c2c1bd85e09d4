#include "utils/reactive/computed.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <stdexcept>

namespace {

QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

ComputedBase::ComputedBase(const std::vector<ObservableBase*>& dependencies, QObject* parent, StartOn start)
    : ObservableBase(parent) {
    for (ObservableBase* dependency : dependencies) {
        if (!dependency) continue;
        if (start == StartOn::construction)
            connect(dependency, &ObservableBase::changed, this, &ComputedBase::startRun);
        else
            connect(dependency, &ObservableBase::changed, this, [this] {
                if (_started) startRun();
            });
    }
    // Queued, so that the first run sees the owner fully built.
    if (start == StartOn::construction)
        QMetaObject::invokeMethod(this, &ComputedBase::startIfIdle, Qt::QueuedConnection);
}

ComputedBase::~ComputedBase() {
    _life->alive = false;
    auto waiters = std::exchange(_life->waiters, {});
    if (waiters.empty()) return;
    // Resumed from the event loop, not from inside whoever is destroying this value.
    const auto resume = [waiters] {
        for (auto waiter : waiters) waiter.resume();
    };
    if (QCoreApplication::instance()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), resume, Qt::QueuedConnection);
    } else {
        resume();
    }
}

void ComputedBase::refresh() {
    startRun();
}

void ComputedBase::startIfIdle() {
    if (!_started) startRun();
}

void ComputedBase::startRun() {
    _started = true;
    const quint64 generation = ++_generation;
    if (_status != AsyncStatus::loading) {
        _status = AsyncStatus::loading;
        _error.clear();
        _failure = nullptr;
        const auto life = _life;
        emit changed();
        // A watcher may have destroyed this value or started a newer run meanwhile.
        if (!life->alive || _generation != generation) return;
    }
    launch(generation);
}

void ComputedBase::finishRun(std::exception_ptr failure) {
    _status = failure ? AsyncStatus::error : AsyncStatus::data;
    _failure = failure;
    _error = failure ? failureText(failure) : QString();
    const auto life = _life;
    emit changed();
    // Waiters resumed after the watchers, each checking the status again: one of them may start a
    // new run or destroy this value, and the rest then wait again or fail.
    auto waiters = std::exchange(life->waiters, {});
    for (auto waiter : waiters) waiter.resume();
}

QCoro::Task<> ComputedBase::settled() {
    // Parks the waiting coroutine in the waiters of this value's life. It holds a plain pointer (the
    // frame's `life` keeps it valid), and is named before it is awaited: GCC 12 destroys a
    // brace-initialised co_await operand's members too early.
    struct Awaiter {
        Life* life;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { life->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    const std::shared_ptr<Life> life = _life;
    while (life->alive && _status == AsyncStatus::loading) {
        Awaiter parked{life.get()};
        co_await parked;
    }
    if (!life->alive) throw std::runtime_error("Computed value destroyed before its run ended");
}
