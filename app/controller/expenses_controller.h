#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <vector>

#include "model/gasto_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The expenses of a window of days, as the expenses screen shows them.
class ExpensesController {
  public:
    ExpensesController();

    // The window's start, then its end; the last 31 days at creation. Set by the expenses screen.
    ObservableList<QDateTime> dateRange;
    // The expenses of the whole days of dateRange; re-runs when it changes and when refreshed.
    Computed<std::vector<GastoModel>> expenses;

  private:
    static QCoro::Task<std::vector<GastoModel>> fetchExpenses(std::vector<QDateTime> range);
};

// The one controller of the process, created on first use.
ExpensesController& expensesController();
