#pragma once

// Steps run on every database as it opens, after its collections' tables are in place (an upgrade
// of an existing file, e.g. filling a derived table). A step does nothing when there is nothing to
// do, and works in transactions of its own, so a kill at any moment leaves it done or to be done
// again at the next opening. A failing step fails the opening.

#include <QString>
#include <cstdint>
#include <functional>

class DbHandle;

class OpeningSteps {
  public:
    // Told of each part of an opening's upgrade as it is done: how many units of work it was.
    using Advance = std::function<void(int64_t done)>;
    // `pending` tells how much work there is on this database (0: none, the unit as for `advance`),
    // for the upgrade's progress; `run` reports each part done through `advance`.
    struct Step {
        std::function<int64_t(DbHandle&)> pending;
        std::function<void(DbHandle&, const Advance& advance)> run;
    };
    static void add(Step step);
    // The work the steps have to do on this database, as the sum of what each tells.
    static int64_t pending(DbHandle& handle);
    static void run(DbHandle& handle, const Advance& advance);

    // Inside a write transaction, for opening steps: runs `sql`, an INSERT ... SELECT over `table`
    // whose ids it takes between ?1 (included) and ?2 (excluded), once per slice of the table's ids,
    // telling `advance` how many of the table's rows each slice took.
    static void fillByIdRange(DbHandle& handle, const QString& table, const QString& sql,
                              const Advance& advance);
};
