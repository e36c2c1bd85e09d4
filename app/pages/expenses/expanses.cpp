/*
 * Shows expenses in a table and deletes them one at a time. The constructor gives DatedListPage
 * the date window, the list, a sync step, the headings and a factory for the entry form, then has
 * the list state pass each list to fill. fill rebuilds the rows, and each row's button starts
 * deleteRow with its own copy of the expense.
 */
#include "pages/expenses/expanses.h"

#include <QPushButton>
#include <QTableWidget>

#include "controller/expense_operations.h"
#include "controller/expenses_controller.h"
#include "pages/components/dialog.h"
#include "pages/components/icons.h"
#include "pages/components/list_parts.h"
#include "pages/components/list_state.h"
#include "pages/components/toast.h"
#include "pages/expenses/expenses_form.h"
#include "utils/constant.h"
#include "utils/date_utils.h"

namespace {

// Must keep the order of the headings passed in the constructor: cId is 0 under "ID" and cOption
// is 5 under "Option".
enum Column { cId, cTitle, cAmount, cNote, cDate, cOption };

}  // namespace

Expanses::Expanses(QWidget* parent)
    : DatedListPage({QStringLiteral("Expanses"),
                     expensesController().dateRange,
                     expensesController().expenses,
                     [](QWidget* page) {
                         syncThenReload(QPointer<QWidget>(page), syncExpenses(),
                                        &expensesController().expenses,
                                        QStringLiteral("Fallo al sincronizar los gastos"));
                     },
                     {QStringLiteral("ID"), QStringLiteral("Title"), QStringLiteral("Amount"),
                      QStringLiteral("Note"), QStringLiteral("Date"), QStringLiteral("Option")},
                     QStringLiteral("expensesTable"),
                     [] { return new ExpensesForm; }},
                    parent) {
    listState()->followList<std::vector<GastoModel>>(expensesController().expenses,
                                                     [this](const auto& expenses) { fill(expenses); });
}

void Expanses::fill(const std::vector<GastoModel>& expenses) {
    QTableWidget* t = table();
    t->clearContents();
    // The row count follows the list, so an empty list leaves no rows.
    t->setRowCount(static_cast<int>(expenses.size()));
    for (int r = 0; r < static_cast<int>(expenses.size()); ++r) {
        const GastoModel& g = expenses[r];
        t->setItem(r, cId, new QTableWidgetItem(QString::number(g.id)));
        t->setItem(r, cTitle, new QTableWidgetItem(g.titulo));
        t->setItem(r, cAmount, new QTableWidgetItem(currency().format(static_cast<double>(g.cantidad))));
        t->setItem(r, cNote, new QTableWidgetItem(g.nota.value_or(QString())));
        // An expense without a date gets an empty cell.
        t->setItem(r, cDate, new QTableWidgetItem(g.hechoEn ? dateWithTime().format(*g.hechoEn) : QString()));
        // The id is part of the object name, so the button for expense 7 is "delete:7".
        QPushButton* eliminar = makeButton(QStringLiteral("Eliminar"), ButtonVariant::destructive, nullptr,
                                           QStringLiteral("delete:") + QString::number(g.id));
        setIcon(eliminar, QStringLiteral("delete"));
        // The lambda copies g, since the click comes long after the list passed to fill may be
        // gone.
        connect(eliminar, &QPushButton::clicked, this, [this, g] { deleteRow(QPointer<Expanses>(this), g); });
        t->setCellWidget(r, cOption, eliminar);
    }
}

// gasto is taken by value so that it lives in the coroutine. A reference could dangle while the
// dialog or the write is awaited.
QCoro::Task<void> Expanses::deleteRow(QPointer<Expanses> self, GastoModel gasto) {
    const QString what = QStringLiteral("\"%1\" (%2) will be removed for good.")
                             .arg(gasto.titulo, currency().format(static_cast<double>(gasto.cantidad)));
    QCoro::Task<bool> asked = Dialog::confirm(self, QStringLiteral("Delete this expense?"), what,
                                              QStringLiteral("Cancel"), QStringLiteral("Delete"));
    const bool confirmed = co_await std::move(asked);
    // If the page was destroyed while the dialog was open, nothing is deleted, even after a yes.
    if (!confirmed || !self) co_return;
    QCoro::Task<RecordWrite> write = deleteExpense(gasto.id);
    const RecordWrite outcome = co_await std::move(write);
    // Success is silent, and the table is not touched here: rows change only when fill receives a
    // new list. A failure is shown only if the page still exists.
    if (outcome.resultado != RecordWrite::Resultado::hecho && self)
        Toast::show(self, ToastKind::error, QStringLiteral("The expense was not deleted"), outcome.detalle);
}
