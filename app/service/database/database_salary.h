#pragma once

#include <qcoro/qcorotask.h>
#include <vector>

struct SalaryModel;

// The salary slips.
class DatabaseSalary {
  public:
    // Read: every slip with its lines, in id order.
    QCoro::Task<std::vector<SalaryModel>> getSalary();
    // Synchronous write of the slip and its lines; the synchronisation flag is the online flag.
    QCoro::Task<void> addSalary(SalaryModel salary);

  protected:
    // Reached through Database, which opens the shared handle.
    DatabaseSalary() = default;
};
