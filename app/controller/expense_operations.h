#pragma once

#include <qcoro/qcorotask.h>
#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

#include "controller/record_write.h"

// What the expense sheet holds, as typed and picked.
struct ExpenseInput {
    QString titulo;
    QString cantidad;  // the amount as typed
    QString nota;
    std::optional<QDate> dia;  // none while no day is picked
};

struct ExpenseErrors {
    std::optional<QString> titulo;
    std::optional<QString> cantidad;
    bool ok() const { return !titulo && !cantidad; }
};

// "Title is required", and the whole-amount rules of "Amount".
ExpenseErrors expenseErrors(const ExpenseInput& input);

// Stores a new expense dated at the start of its day (today when none was picked, so that the
// list's window shows it). Once committed, the list reads again.
QCoro::Task<RecordWrite> saveExpense(ExpenseInput input);

// Deletes the expense; once committed, the list reads again.
QCoro::Task<RecordWrite> deleteExpense(int64_t id);

// The expenses page's "Sync".
QCoro::Task<void> syncExpenses();
