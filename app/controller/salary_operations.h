#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "controller/record_write.h"
#include "model/salary_model.h"

// What the salary form holds: the chosen employee and status, and the lines in row order.
struct SalarySlipInput {
    std::optional<int64_t> employee;  // none while nobody is chosen
    QString status;                   // empty while none is chosen
    QString periode;
    std::vector<ItemSalary> earnings;
    std::vector<ItemSalary> deductions;
    QString total;  // as typed
    QString note;
    QString management;
};

// One message (or none) per field, and per line of each list in row order.
struct SalarySlipErrors {
    struct Line {
        std::optional<QString> description;
        std::optional<QString> amount;
    };
    std::optional<QString> employee;
    std::optional<QString> status;
    std::optional<QString> periode;
    std::optional<QString> total;
    std::vector<Line> earnings;
    std::vector<Line> deductions;
    bool ok() const;
};

SalarySlipErrors salarySlipErrors(const SalarySlipInput& input);

// Stores a new slip with its lines as given. Once committed, the slips read again.
QCoro::Task<RecordWrite> saveSalarySlip(SalarySlipInput input);
