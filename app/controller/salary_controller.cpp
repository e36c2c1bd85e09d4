/*
 * Feeds the salary form and the list of slips from the database. `userSales` names the window and
 * the chosen employee as its sources, while `salaries` names none.
 */
#include "controller/salary_controller.h"

#include "service/database/database.h"

namespace {
// In seconds: 31 * 24 * 3600 = 2678400.
constexpr qint64 kThirtyOneDays = 2678400;
}

SalaryController::SalaryController()
    : salaries([] { return fetchSalaries(); }),
      dateRange({QDateTime::currentDateTime().addSecs(-kThirtyOneDays), QDateTime::currentDateTime()}),
      userSales(
          [this] {
              // Reads two members declared before `userSales`, so both are already constructed
              // when it is.
              return fetchUserSales(dateRange.items(), selectedUser.value() ? selectedUser.value()->id : 0);
          },
          {&dateRange, &selectedUser}) {}

QCoro::Task<std::vector<VentaModel>> SalaryController::fetchUserSales(std::vector<QDateTime> range,
                                                                      int64_t seller) {
    if (range.size() < 2) co_return std::vector<VentaModel>{};
    // The query takes the window's end first, then its start.
    co_return co_await Database().obtenerReportePorId(range.back(), range.front(), seller);
}

QCoro::Task<std::vector<SalaryModel>> SalaryController::fetchSalaries() {
    co_return co_await Database().getSalary();
}

SalaryController& salaryController() {
    static auto* c = new SalaryController;
    return *c;
}
