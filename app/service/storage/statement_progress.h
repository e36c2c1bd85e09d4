#pragma once

// SQLite's progress callback on one connection: while a tick is installed, SQLite calls it every few
// thousand instructions of the connection's statements, on the thread that runs them, so a long
// statement with no progress of its own still shows its progress moving.

#include <functional>

struct sqlite3;

class StatementProgress {
  public:
    StatementProgress() = default;
    StatementProgress(const StatementProgress&) = delete;
    StatementProgress& operator=(const StatementProgress&) = delete;

    // Installs `tick` on `db`; an empty function takes it off. With stopWhenAsked, a statement run
    // by a thread asked to stop (the application is ending) is interrupted: it fails, its
    // transaction rolls back.
    void install(sqlite3* db, std::function<void()> tick, bool stopWhenAsked = false);

    // Fails when the thread that runs a long step is asked to stop (the application is ending): the
    // step's transaction rolls back and the next opening does it again.
    static void stopIfAsked();

  private:
    std::function<void()> _tick;
    bool _stopWhenAsked = false;
};
