/*
 * Checks, stores and deletes expenses for their sheet and page. Writes go through the profile
 * check and then committedWrite, which is handed the controller's expense list to read again. The
 * sync goes straight to the database and lets its exceptions through.
 */
#include "controller/expense_operations.h"

#include <variant>

#include "controller/expenses_controller.h"
#include "model/gasto_model.h"
#include "service/database/database.h"
#include "utils/id_generator.h"
#include "utils/whole_amount.h"

ExpenseErrors expenseErrors(const ExpenseInput& input) {
    ExpenseErrors errors;
    if (input.titulo.isEmpty()) errors.titulo = QStringLiteral("Title is required");
    const auto amount = readWholeAmount(input.cantidad);
    if (const auto* problem = std::get_if<AmountProblem>(&amount))
        errors.cantidad = wholeAmountMessage(QStringLiteral("Amount"), *problem);
    return errors;
}

QCoro::Task<RecordWrite> saveExpense(ExpenseInput input) {
    // Invalid input ends here, before the profile is read. It also guarantees that the amount read
    // again below is a number and not a problem, which std::get would answer with an exception.
    if (!expenseErrors(input).ok()) co_return RecordWrite{RecordWrite::Resultado::invalido, {}};
    QCoro::Task<std::optional<RecordWrite>> permiso = refusedByProfile();
    if (std::optional<RecordWrite> refused = co_await std::move(permiso)) co_return *refused;
    GastoModel gasto;
    gasto.id = nextClockId();
    gasto.titulo = input.titulo;
    gasto.nota = input.nota;
    gasto.cantidad = std::get<int64_t>(readWholeAmount(input.cantidad));
    // A day picked as 14 March is stored as that day's first moment in local time, whatever the
    // hour of saving.
    gasto.hechoEn = input.dia.value_or(QDate::currentDate()).startOfDay();
    gasto.esSincronizado = true;
    QCoro::Task<RecordWrite> write =
        committedWrite(Database().addExpenses(gasto), QStringLiteral("No se pudo guardar el gasto"),
                       &expensesController().expenses);
    co_return co_await std::move(write);
}

// The profile is asked before the delete is created, so a refusal leaves the database untouched.
QCoro::Task<RecordWrite> deleteExpense(int64_t id) {
    QCoro::Task<std::optional<RecordWrite>> permiso = refusedByProfile();
    if (std::optional<RecordWrite> refused = co_await std::move(permiso)) co_return *refused;
    QCoro::Task<RecordWrite> write =
        committedWrite(Database().deleteExpenses(id), QStringLiteral("No se pudo eliminar el gasto"),
                       &expensesController().expenses);
    co_return co_await std::move(write);
}

QCoro::Task<void> syncExpenses() {
    QCoro::Task<void> sync = Database().expensesSync();
    co_await std::move(sync);
}
