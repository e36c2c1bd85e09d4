#pragma once

// What keeps a restore's progress moving through its long steps: a heartbeat for this thread's
// connections and reads, and a creep for a step that tells nothing of its own.

#include <cstdint>
#include <functional>

struct sqlite3;

namespace restore_swap {

// While one lives, every connection that this thread opens here calls `beat` every few thousand
// SQLite instructions, on this thread only: a long step with no progress of its own (reading the
// replaced database for the carry-over) still shows the restore moving. They nest; the innermost
// beats.
class Heartbeat {
  public:
    explicit Heartbeat(std::function<void()> beat);
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // Puts this thread's innermost heartbeat, when there is one, on `db`.
    static void attach(sqlite3* db);
    // Calls this thread's innermost heartbeat, when there is one: for each read and write of the
    // restore's own files, which a step with no statement running (a table dropped, the log folded
    // into the file) still makes.
    static void beat();
    // Whether this thread has a heartbeat.
    static bool beating();

  private:
    std::function<void()> _beat;
    Heartbeat* _outer;
};

// A beat for a step that tells nothing of its own: each quarter of a second of its work, it tells
// `tell` a point a sixteenth further from `from` toward `to` than the last, never reaching `to`.
std::function<void()> creeping(int64_t from, int64_t to, std::function<void(int64_t)> tell);

}  // namespace restore_swap
