#include "controller/salary_controller.h"

#include "service/database.h"

namespace {
constexpr qint64 kThirtyOneDays = 2678400;
}

SalaryController::SalaryController()
    : salaries([] { return fetchSalaries(); }),
      dateRange({QDateTime::currentDateTime().addSecs(-kThirtyOneDays), QDateTime::currentDateTime()}) {}

QCoro::Task<std::vector<SalaryModel>> SalaryController::fetchSalaries() {
    co_return co_await Database().getSalary();
}

SalaryController& salaryController() {
    static auto* c = new SalaryController;
    return *c;
}
