#pragma once

#include <QString>
#include <memory>

#include "backend_sim/sim_state.h"

struct sqlite3;

namespace kestrova::sim {

// What the simulated back-end keeps across its restarts, in a small SQLite file: the authorised
// documents (so yesterday's invoice can be credited or cancelled today), the enrolled companies, their
// customers and products, and the counters of ids and protocols. Tokens and recovery codes live for
// one run only. The file is owner-only; every save replaces the whole state in one transaction.
class SimStore {
  public:
    // Opens (creating when absent) the file. Throws std::runtime_error when it cannot.
    explicit SimStore(const QString& path);
    ~SimStore();
    SimStore(const SimStore&) = delete;
    SimStore& operator=(const SimStore&) = delete;

    // Puts what the file holds into `state`; a new file leaves it as it is.
    void load(SimState& state);
    void save(const SimState& state);

  private:
    void exec(const char* sql);

    sqlite3* _db = nullptr;
    QString _path;
};

}  // namespace kestrova::sim
