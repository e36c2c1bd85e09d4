/*
 * Serialises exchanges through one process-wide State: a turn is a ticket number, valid while it
 * equals the ticket the state holds. A request that waits leaves a pointer to its Waiter in the
 * queue and suspends. Releasing the current Turn gives a new ticket to the front waiter, which the
 * event loop resumes later to build its own Turn. Nothing is locked, so every call must come from
 * the thread of that loop.
 */
#include "service/fiscal/issuing_guard.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <deque>

namespace {

enum class Kind { none, document, hold };

// Lives inside the awaiter, so in the frame of the suspended coroutine. The queue keeps only its
// address: the frame must outlast its place there.
struct Waiter {
    Kind kind;
    QString que;
    std::coroutine_handle<> handle;
    uint64_t ticket = 0;  // set when the turn is handed over
};

struct State {
    Kind holder = Kind::none;
    QString que;          // what the exchange holding the turn is about
    uint64_t ticket = 0;  // of the turn held now; 0 when free
    // Only grows, so the number of a turn already released never matches a later one; the first
    // given is 1, leaving 0 for an empty turn.
    uint64_t lastTicket = 0;
    std::deque<Waiter*> queue;
};

State& state() {
    static State s;
    return s;
}

uint64_t take(Kind kind, QString que = {}) {
    State& s = state();
    s.holder = kind;
    s.que = std::move(que);
    s.ticket = ++s.lastTicket;
    return s.ticket;
}

// Gives the freed turn to the first waiter and resumes it from the event loop.
void handOver() {
    State& s = state();
    s.holder = Kind::none;
    s.ticket = 0;
    s.que.clear();
    if (s.queue.empty()) return;
    Waiter* next = s.queue.front();
    s.queue.pop_front();
    // The turn is taken for the waiter now, not when it resumes: a tryIssue called before the loop
    // gets there finds it held and cannot slip in ahead.
    next->ticket = take(next->kind, next->que);
    const std::coroutine_handle<> handle = next->handle;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

class TurnAwaiter {
  public:
    TurnAwaiter(Kind kind, QString que) : _waiter{kind, std::move(que), {}} {}

    bool await_ready() {
        State& s = state();
        if (s.holder != Kind::none || !s.queue.empty()) return false;
        _waiter.ticket = take(_waiter.kind, _waiter.que);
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
    // A Turn whose ticket is no longer the current one must not free another's. Clearing _ticket
    // makes a second release, as by the destructor, do nothing.
    const bool current = state().ticket == _ticket;
    _ticket = 0;
    if (current) handOver();
}

void IssuingGuard::Turn::describir(QString que) {
    if (_ticket != 0 && state().ticket == _ticket) state().que = std::move(que);
}

QCoro::Task<IssuingGuard::Turn> IssuingGuard::issue(QString que) {
    const uint64_t ticket = co_await TurnAwaiter(Kind::document, std::move(que));
    co_return Turn(ticket);
}

IssuingGuard::Turn IssuingGuard::tryIssue() {
    State& s = state();
    if (s.holder != Kind::none || !s.queue.empty()) return Turn();
    return Turn(take(Kind::document));
}

QCoro::Task<IssuingGuard::Turn> IssuingGuard::holdOff(QString para, std::function<void(QString)> esperando) {
    if (esperando) {
        // Asked before joining the queue, so the text does not count this hold among those still
        // waiting.
        if (const QString texto = esperaPara(para); !texto.isEmpty()) esperando(texto);
    }
    const uint64_t ticket = co_await TurnAwaiter(Kind::hold, para);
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

QString IssuingGuard::enCurso() {
    const State& s = state();
    if (s.holder != Kind::document) return {};
    return s.que.isEmpty() ? QStringLiteral("un documento") : s.que;
}

// With a document about "la factura 12" under way, two waiting and `para` "restaurar", this gives
// "Para restaurar se espera a que termine el envío de la factura 12 (y 2 más en espera)."
QString IssuingGuard::esperaPara(const QString& para) {
    const State& s = state();
    if (s.holder == Kind::none && s.queue.empty()) return {};
    const QString quien = para.isEmpty() ? QStringLiteral("Se espera")
                                         : QStringLiteral("Para ") + para + QStringLiteral(" se espera");
    QString texto;
    if (s.holder == Kind::document)
        texto = quien + QStringLiteral(" a que termine el envío de ") + enCurso();
    else if (s.holder == Kind::hold)
        texto = quien + QStringLiteral(" a que termine de ") +
                (s.que.isEmpty() ? QStringLiteral("cambiar la base de datos") : s.que);
    else
        texto = quien + QStringLiteral(" a los envíos que esperan su turno");
    const int enCola = int(s.queue.size());
    if (enCola > 0 && s.holder != Kind::none) texto += QStringLiteral(" (y %1 más en espera)").arg(enCola);
    return texto + u'.';
}
