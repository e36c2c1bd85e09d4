#pragma once

// PostgreSQL without blocking the event loop: libpq's non-blocking connect and query calls, each
// wait for the server a socket notifier awaited by the calling coroutine, with a time limit of
// its own. The window keeps drawing and answering while the server thinks, or does not answer.

#include <libpq-fe.h>

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct PgConnCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct PgResultClearer {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgConnPtr = std::unique_ptr<PGconn, PgConnCloser>;
using PgResultPtr = std::unique_ptr<PGresult, PgResultClearer>;

// Why a connection or a statement failed. The text is libpq's or the server's message on one line.
class PgFailure : public std::runtime_error {
  public:
    enum class Kind {
        connect,   // no connection was made (no server, refused, wrong password)
        timedOut,  // the server did not answer within the time limit
        lost,      // the connection broke during a statement
        refused,   // the server answered the statement with an error
    };
    PgFailure(Kind kind, const std::string& text, std::string sqlState = {}, std::string constraint = {})
        : std::runtime_error(text),
          _kind(kind),
          _sqlState(std::move(sqlState)),
          _constraint(std::move(constraint)) {}
    Kind kind() const { return _kind; }
    // The SQLSTATE of a refused statement ("23505" for a key already taken); empty otherwise.
    const std::string& sqlState() const { return _sqlState; }
    // The constraint a refused statement broke, when the server names one.
    const std::string& constraint() const { return _constraint; }

  private:
    Kind _kind;
    std::string _sqlState;
    std::string _constraint;
};

// Connection keywords and values, as PQconnectStartParams takes them (the database name is never
// read as a connection string).
using PgKeywords = std::vector<std::pair<QByteArray, QByteArray>>;

// Connects within `timeout`. Host names are resolved by libpq before the first wait: give an address
// (or a socket folder) to keep that step short.
QCoro::Task<PgConnPtr> pgConnect(PgKeywords keywords, std::chrono::milliseconds timeout);

// Runs one parameterised statement (text parameters; none is SQL NULL) within `timeout` and gives its
// result. The connection must stay alive until the task ends; after a time-out it is mid-statement
// and fit only to be closed.
QCoro::Task<PgResultPtr> pgExec(PGconn* conn, QByteArray sql, std::vector<std::optional<QByteArray>> params,
                                std::chrono::milliseconds timeout);
