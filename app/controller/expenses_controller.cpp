/*
 * Loads the expenses of a date window, which starts as the last 31 days, and reloads them when the
 * window changes.
 */
#include "controller/expenses_controller.h"

#include <stdexcept>

#include "service/database/database.h"

namespace {
// In seconds: 31 × 86,400 = 2,678,400.
constexpr qint64 kThirtyOneDays = 2678400;
}

ExpensesController::ExpensesController()
    : dateRange({QDateTime::currentDateTime().addSecs(-kThirtyOneDays), QDateTime::currentDateTime()}),
      expenses([this] { return fetchExpenses(dateRange.items()); }, {&dateRange}) {}

QCoro::Task<std::vector<GastoModel>> ExpensesController::fetchExpenses(std::vector<QDateTime> range) {
    if (range.empty()) throw std::invalid_argument("El rango de fechas de los gastos está vacío");
    // The window's end goes first and its start second, the reverse of their order in the list.
    co_return co_await Database().getExpenses(range.back(), range.front());
}

ExpensesController& expensesController() {
    static auto* c = new ExpensesController;
    return *c;
}
