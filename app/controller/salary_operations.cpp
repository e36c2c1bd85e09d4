/*
 * Checks a salary form and stores it as a new slip. `salarySlipErrors` gives the messages field by
 * field, and `saveSalarySlip` runs the same check again before it asks the profile and writes, so
 * an invalid form never reaches the database.
 */
#include "controller/salary_operations.h"

#include "controller/salary_controller.h"
#include "model/salary_rules.h"
#include "service/database/database.h"
#include "utils/id_generator.h"

namespace {

// Blanks count: two spaces pass, a single letter does not.
std::optional<QString> atLeastTwo(const QString& text) {
    if (text.size() < 2) return salary_rules::kTooShort;
    return std::nullopt;
}

std::vector<SalarySlipErrors::Line> lineErrors(const std::vector<ItemSalary>& lines) {
    std::vector<SalarySlipErrors::Line> out;
    // An absent description or amount is checked as empty text, and each line gets an entry even
    // without errors, so index i of the result belongs to row i.
    for (const ItemSalary& line : lines)
        out.push_back({atLeastTwo(line.description.value_or(QString())),
                       salary_rules::amountError(line.amount.value_or(QString()))});
    return out;
}

}  // namespace

bool SalarySlipErrors::ok() const {
    if (employee || status || periode || total) return false;
    // Empty lists pass: a slip without earnings or deductions is valid.
    for (const auto* lines : {&earnings, &deductions})
        for (const Line& line : *lines)
            if (line.description || line.amount) return false;
    return true;
}

SalarySlipErrors salarySlipErrors(const SalarySlipInput& input) {
    SalarySlipErrors errors;
    if (!input.employee) errors.employee = QStringLiteral("Please select an user to display");
    if (input.status.isEmpty()) errors.status = QStringLiteral("Please select an status to display");
    errors.periode = atLeastTwo(input.periode);
    errors.total = salary_rules::amountError(input.total);
    errors.earnings = lineErrors(input.earnings);
    errors.deductions = lineErrors(input.deductions);
    return errors;
}

QCoro::Task<RecordWrite> saveSalarySlip(SalarySlipInput input) {
    if (!salarySlipErrors(input).ok()) co_return RecordWrite{RecordWrite::Resultado::invalido, {}};
    QCoro::Task<std::optional<RecordWrite>> permiso = refusedByProfile();
    if (std::optional<RecordWrite> refused = co_await std::move(permiso)) co_return *refused;
    SalaryModel slip;
    slip.id = nextClockId();
    // The check at the top refuses a form without an employee, so the optional holds a value here.
    slip.userId = *input.employee;
    slip.status = input.status;
    slip.periode = input.periode;
    slip.items = input.earnings;
    slip.deductions = input.deductions;
    // toLongLong gives 0 for text it cannot read, so this conversion relies on `amountError`
    // having accepted the total.
    slip.total = input.total.toLongLong();
    slip.note = input.note;
    slip.management = input.management;
    slip.createdAt = QDateTime::currentDateTime();
    QCoro::Task<RecordWrite> write =
        committedWrite(Database().addSalary(slip), QStringLiteral("No se pudo guardar la planilla"),
                       &salaryController().salaries);
    co_return co_await std::move(write);
}
