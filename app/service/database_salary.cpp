/*
 * Lists the salary records and adds new ones, replacing their isSynced with the connection state
 * before the write through writeTxnSync.
 */
#include <qcoro/qcorofuture.h>

#include "model/salary_model.h"
#include "service/database.h"
#include "utils/online_flag.h"

QCoro::Task<std::vector<SalaryModel>> Database::getSalary() {
    Handle h = co_await db();
    co_return salaryModels(*h).findAll();
}

QCoro::Task<void> Database::addSalary(SalaryModel salary) {
    salary.isSynced = isDeviceConnected().value();
    Handle h = co_await db();
    h->writeTxnSync([&] { salaryModels(*h).put(salary); });
}
