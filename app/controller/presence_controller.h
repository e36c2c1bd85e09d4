#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <vector>

#include "model/presence_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The check-ins and check-outs of a window of days, as the presence screens show them.
class PresenceController {
  public:
    PresenceController();

    // The window's start, then its end; the last 31 days at creation. Set by the list screen.
    ObservableList<QDateTime> dateRange;
    // The records of the whole days of dateRange; re-runs when it changes and when refreshed.
    Computed<std::vector<PresenceModel>> presences;

  private:
    static QCoro::Task<std::vector<PresenceModel>> fetchPresences(std::vector<QDateTime> range);
};

// The one controller of the process, created on first use.
PresenceController& presenceController();
