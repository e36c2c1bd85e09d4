#include "service/backend/pg_async.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <coroutine>

namespace {

std::string oneLine(const char* text) {
    return QString::fromUtf8(text).simplified().toStdString();
}

std::chrono::milliseconds left(const QDeadlineTimer& deadline) {
    return std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
}

// Awaits the socket becoming readable or writable (as asked) or the time running out; gives
// whether the socket became ready. Movable until awaited (the coroutine's promise takes it by value).
class SocketReady {
  public:
    SocketReady(int socket, bool read, bool write, std::chrono::milliseconds timeout)
        : _d(std::make_unique<Wait>()) {
        _d->socket = socket;
        _d->forRead = read;
        _d->forWrite = write;
        _d->timeout = timeout;
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { _d->start(handle); }
    bool await_resume() const noexcept { return _d->ready; }

  private:
    struct Wait {
        int socket = -1;
        bool forRead = false;
        bool forWrite = false;
        std::chrono::milliseconds timeout{0};
        std::coroutine_handle<> handle;
        QObject context;
        QTimer timer;
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
        bool finished = false;
        bool ready = false;

        void start(std::coroutine_handle<> h) {
            handle = h;
            if (forRead) watch(read, QSocketNotifier::Read);
            if (forWrite) watch(write, QSocketNotifier::Write);
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &context, [this] { finish(false); });
            timer.start(timeout);
        }

        void watch(std::unique_ptr<QSocketNotifier>& notifier, QSocketNotifier::Type type) {
            notifier = std::make_unique<QSocketNotifier>(socket, type);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, &context, [this] { finish(true); });
            notifier->setEnabled(true);
        }

        void finish(bool becameReady) {
            if (finished) return;
            finished = true;
            ready = becameReady;
            timer.stop();
            if (read) read->setEnabled(false);
            if (write) write->setEnabled(false);
            // Resumed from the event loop, not from inside the notifier's own signal: the coroutine
            // destroys this wait, notifiers included, once it goes on. The context drops the call if
            // the coroutine is gone by then.
            QMetaObject::invokeMethod(
                &context, [h = handle] { h.resume(); }, Qt::QueuedConnection);
        }
    };

    std::unique_ptr<Wait> _d;
};

[[noreturn]] void timedOut(std::chrono::milliseconds timeout) {
    throw PgFailure(PgFailure::Kind::timedOut,
                    QStringLiteral("el servidor no respondió en %1 ms").arg(timeout.count()).toStdString());
}

}  // namespace

QCoro::Task<PgConnPtr> pgConnect(PgKeywords keywords, std::chrono::milliseconds timeout) {
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : keywords) {
        keys.push_back(key.constData());
        values.push_back(value.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PgConnPtr conn(PQconnectStartParams(keys.data(), values.data(), 0));
    if (!conn) throw PgFailure(PgFailure::Kind::connect, "sin memoria");
    if (PQstatus(conn.get()) == CONNECTION_BAD)
        throw PgFailure(PgFailure::Kind::connect, oneLine(PQerrorMessage(conn.get())));

    const QDeadlineTimer deadline(timeout);
    // Before the first poll libpq waits to write, as if PQconnectPoll had asked for it.
    PostgresPollingStatusType poll = PGRES_POLLING_WRITING;
    while (poll != PGRES_POLLING_OK) {
        if (poll == PGRES_POLLING_FAILED)
            throw PgFailure(PgFailure::Kind::connect, oneLine(PQerrorMessage(conn.get())));
        // The socket may change between polls (another address of the host is tried).
        const int socket = PQsocket(conn.get());
        if (socket < 0) throw PgFailure(PgFailure::Kind::connect, oneLine(PQerrorMessage(conn.get())));
        if (!co_await SocketReady(socket, poll == PGRES_POLLING_READING, poll == PGRES_POLLING_WRITING,
                                  left(deadline)))
            timedOut(timeout);
        poll = PQconnectPoll(conn.get());
    }
    if (PQsetnonblocking(conn.get(), 1) != 0)
        throw PgFailure(PgFailure::Kind::connect, oneLine(PQerrorMessage(conn.get())));
    // The server's notices would go to stderr; nothing here needs them.
    PQsetNoticeProcessor(
        conn.get(), [](void*, const char*) {}, nullptr);
    co_return conn;
}

QCoro::Task<PgResultPtr> pgExec(PGconn* conn, QByteArray sql, std::vector<std::optional<QByteArray>> params,
                                std::chrono::milliseconds timeout) {
    const auto lost = [conn] { return PgFailure(PgFailure::Kind::lost, oneLine(PQerrorMessage(conn))); };
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p ? p->constData() : nullptr);
    if (!PQsendQueryParams(conn, sql.constData(), int(values.size()), nullptr,
                           values.empty() ? nullptr : values.data(), nullptr, nullptr, 0))
        throw lost();

    const QDeadlineTimer deadline(timeout);
    const int socket = PQsocket(conn);
    if (socket < 0) throw lost();
    // What did not fit in the socket's buffer is sent as it drains; the server's answers are read
    // meanwhile, so neither side waits on the other.
    for (int flushed = PQflush(conn); flushed != 0; flushed = PQflush(conn)) {
        if (flushed < 0) throw lost();
        if (!co_await SocketReady(socket, true, true, left(deadline))) timedOut(timeout);
        if (!PQconsumeInput(conn)) throw lost();
    }

    PgResultPtr kept;
    for (;;) {
        if (!PQconsumeInput(conn)) throw lost();
        bool done = false;
        while (!PQisBusy(conn)) {
            PgResultPtr result(PQgetResult(conn));
            if (!result) {
                done = true;
                break;
            }
            // One statement, one result; an error result is kept over anything before it.
            const ExecStatusType status = PQresultStatus(result.get());
            const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
            if (!kept || failed) kept = std::move(result);
        }
        if (done) break;
        if (!co_await SocketReady(socket, true, false, left(deadline))) timedOut(timeout);
    }

    const ExecStatusType status = kept ? PQresultStatus(kept.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) co_return kept;
    if (!kept || PQstatus(conn) == CONNECTION_BAD) throw lost();
    const char* state = PQresultErrorField(kept.get(), PG_DIAG_SQLSTATE);
    const char* constraint = PQresultErrorField(kept.get(), PG_DIAG_CONSTRAINT_NAME);
    throw PgFailure(PgFailure::Kind::refused, oneLine(PQresultErrorMessage(kept.get())), state ? state : "",
                    constraint ? constraint : "");
}
