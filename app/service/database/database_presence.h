#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <vector>

struct PresenceModel;

// The presence records.
class DatabasePresence {
  public:
    // Synchronous write; the synchronisation flag is the online flag at this moment.
    QCoro::Task<void> addPresense(PresenceModel presence);
    // Read: the records made in the whole local days from start's day to end's day, in id order.
    QCoro::Task<std::vector<PresenceModel>> getPresense(QDateTime end, QDateTime start);
    // Read: reads every presence record and discards them.
    QCoro::Task<void> presenseSync();

  protected:
    // Reached through Database, which opens the shared handle.
    DatabasePresence() = default;
};
