#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <cstdint>
#include <vector>

struct GastoModel;

// The expenses.
class DatabaseExpenses {
  public:
    // Synchronous write; the synchronisation flag is the online flag at this moment.
    QCoro::Task<void> addExpenses(GastoModel gasto);
    // Read: the expenses dated in the whole local days from start's day to end's day, in id order.
    QCoro::Task<std::vector<GastoModel>> getExpenses(QDateTime end, QDateTime start);
    // Asynchronous write, awaited: removes the expense with that id; an id not stored removes nothing.
    QCoro::Task<void> deleteExpenses(int64_t id);
    // Read: reads every expense and discards them.
    QCoro::Task<void> expensesSync();

  protected:
    // Reached through Database, which opens the shared handle.
    DatabaseExpenses() = default;
};
