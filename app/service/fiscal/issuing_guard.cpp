#include "service/fiscal/issuing_guard.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <deque>

namespace {

enum class Kind { none, document, hold };

struct Waiter {
    Kind kind;
    std::coroutine_handle<> handle;
    uint64_t ticket = 0;  // set when the turn is handed over
};

struct State {
    Kind holder = Kind::none;
    uint64_t ticket = 0;  // of the turn held now; 0 when free
    uint64_t lastTicket = 0;
    std::deque<Waiter*> queue;
};

State& state() {
    static State s;
    return s;
}

uint64_t take(Kind kind) {
    State& s = state();
    s.holder = kind;
    s.ticket = ++s.lastTicket;
    return s.ticket;
}

// Gives the freed turn to the first waiter and resumes it from the event loop.
void handOver() {
    State& s = state();
    s.holder = Kind::none;
    s.ticket = 0;
    if (s.queue.empty()) return;
    Waiter* next = s.queue.front();
    s.queue.pop_front();
    next->ticket = take(next->kind);
    const std::coroutine_handle<> handle = next->handle;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

class TurnAwaiter {
  public:
    explicit TurnAwaiter(Kind kind) : _waiter{kind, {}} {}

    bool await_ready() {
        State& s = state();
        if (s.holder != Kind::none || !s.queue.empty()) return false;
        _waiter.ticket = take(_waiter.kind);
        return true;
    }
    void await_suspend(std::coroutine_handle<> handle) {
        _waiter.handle = handle;
        state().queue.push_back(&_waiter);
    }
    uint64_t await_resume() const { return _waiter.ticket; }

  private:
    Waiter _waiter;
};

}  // namespace

IssuingGuard::Turn::Turn(Turn&& other) noexcept : _ticket(other._ticket) {
    other._ticket = 0;
}

IssuingGuard::Turn& IssuingGuard::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        release();
        _ticket = other._ticket;
        other._ticket = 0;
    }
    return *this;
}

IssuingGuard::Turn::~Turn() {
    release();
}

void IssuingGuard::Turn::release() {
    if (_ticket == 0) return;
    const bool current = state().ticket == _ticket;
    _ticket = 0;
    if (current) handOver();
}

QCoro::Task<IssuingGuard::Turn> IssuingGuard::issue() {
    const uint64_t ticket = co_await TurnAwaiter(Kind::document);
    co_return Turn(ticket);
}

IssuingGuard::Turn IssuingGuard::tryIssue() {
    State& s = state();
    if (s.holder != Kind::none || !s.queue.empty()) return Turn();
    return Turn(take(Kind::document));
}

QCoro::Task<IssuingGuard::Turn> IssuingGuard::holdOff() {
    const uint64_t ticket = co_await TurnAwaiter(Kind::hold);
    co_return Turn(ticket);
}

IssuingGuard::Turn IssuingGuard::tryHoldOff() {
    State& s = state();
    if (s.holder != Kind::none || !s.queue.empty()) return Turn();
    return Turn(take(Kind::hold));
}

bool IssuingGuard::isIssuing() {
    return state().holder == Kind::document;
}

bool IssuingGuard::isHeldOff() {
    return state().holder == Kind::hold;
}

int IssuingGuard::waiting() {
    return int(state().queue.size());
}
