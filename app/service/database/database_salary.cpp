/*
 * Reads and adds salary slips through tasks from onStorage, each awaited before the method ends.
 */
#include <qcoro/qcorofuture.h>

#include "model/salary_model.h"
#include "service/database/database_salary.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/online_flag.h"

QCoro::Task<std::vector<SalaryModel>> DatabaseSalary::getSalary() {
    QCoro::Task<std::vector<SalaryModel>> read =
        onStorage([](DbHandle& h) { return salaryModels(h).findAll(); });
    co_return co_await std::move(read);
}

QCoro::Task<void> DatabaseSalary::addSalary(SalaryModel salary) {
    // Set before the lambda below copies salary; changed after that, the flag would not reach the
    // stored slip.
    salary.isSynced = isDeviceConnected().value();
    QCoro::Task<void> write =
        onStorage([salary](DbHandle& h) mutable { h.writeTxnSync([&] { salaryModels(h).put(salary); }); });
    co_await std::move(write);
}
