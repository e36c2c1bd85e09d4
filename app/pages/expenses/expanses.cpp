#include "pages/expenses/expanses.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "controller/expense_operations.h"
#include "controller/expenses_controller.h"
#include "pages/components/date_window_bar.h"
#include "pages/components/dialog.h"
#include "pages/components/icons.h"
#include "pages/components/list_parts.h"
#include "pages/components/list_state.h"
#include "pages/components/side_sheet.h"
#include "pages/components/title_menu.h"
#include "pages/components/toast.h"
#include "pages/expenses/expenses_form.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "utils/constant.h"
#include "utils/date_utils.h"

namespace {

enum Column { cId, cTitle, cAmount, cNote, cDate, cOption };

}  // namespace

Expanses::Expanses(QWidget* parent) : AppScaffold(QStringLiteral("Expanses"), parent) {
    QPushButton* refrescar =
        addTitleButton(QStringLiteral("Refrescar"), ButtonVariant::ghost, QStringLiteral("refresh"));
    connect(refrescar, &QPushButton::clicked, this, [] { expensesController().expenses.refresh(); });
    _menu = addTitleMenu(this);
    addMenuEntry(
        _menu, QStringLiteral("Sync"), QStringLiteral("sync"),
        [this] {
            syncThenReload(QPointer<QWidget>(this), syncExpenses(), &expensesController().expenses,
                           QStringLiteral("Fallo al sincronizar los gastos"));
        },
        QStringLiteral("sync"));
    setDrawer([] { return new NavDrawer; });

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    _window = new DateWindowBar(expensesController().dateRange);
    layout->addWidget(_window);

    _table = dataTable({QStringLiteral("ID"), QStringLiteral("Title"), QStringLiteral("Amount"),
                        QStringLiteral("Note"), QStringLiteral("Date"), QStringLiteral("Option")},
                       QStringLiteral("expensesTable"));
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _state = new ListState(_table, QStringLiteral("There is no Data"));
    _state->followList<std::vector<GastoModel>>(expensesController().expenses,
                                                [this](const auto& expenses) { fill(expenses); });
    layout->addWidget(_state, 1);

    _add = addFloatingButton(layout, QStringLiteral("Add"));
    connect(_add, &QToolButton::clicked, this, &Expanses::openForm);
    setBody(body);

    // The controller lives for the whole process: expenses stored since it last ran show at once.
    QTimer::singleShot(0, this, [] { expensesController().expenses.refresh(); });
}

SideSheet* Expanses::openForm() {
    return SideSheet::open(this, new ExpensesForm);
}

void Expanses::fill(const std::vector<GastoModel>& expenses) {
    _table->clearContents();
    _table->setRowCount(static_cast<int>(expenses.size()));
    for (int r = 0; r < static_cast<int>(expenses.size()); ++r) {
        const GastoModel& g = expenses[r];
        _table->setItem(r, cId, new QTableWidgetItem(QString::number(g.id)));
        _table->setItem(r, cTitle, new QTableWidgetItem(g.titulo));
        _table->setItem(r, cAmount, new QTableWidgetItem(currency().format(static_cast<double>(g.cantidad))));
        _table->setItem(r, cNote, new QTableWidgetItem(g.nota.value_or(QString())));
        _table->setItem(r, cDate,
                        new QTableWidgetItem(g.hechoEn ? dateWithTime().format(*g.hechoEn) : QString()));
        QPushButton* eliminar = makeButton(QStringLiteral("Eliminar"), ButtonVariant::destructive, nullptr,
                                           QStringLiteral("delete:") + QString::number(g.id));
        setIcon(eliminar, QStringLiteral("delete"));
        connect(eliminar, &QPushButton::clicked, this, [this, g] { remove(QPointer<Expanses>(this), g); });
        _table->setCellWidget(r, cOption, eliminar);
    }
}

QCoro::Task<void> Expanses::remove(QPointer<Expanses> self, GastoModel gasto) {
    const QString what = QStringLiteral("\"%1\" (%2) will be removed for good.")
                             .arg(gasto.titulo, currency().format(static_cast<double>(gasto.cantidad)));
    QCoro::Task<bool> asked = Dialog::confirm(self, QStringLiteral("Delete this expense?"), what,
                                              QStringLiteral("Cancel"), QStringLiteral("Delete"));
    const bool confirmed = co_await std::move(asked);
    if (!confirmed || !self) co_return;
    QCoro::Task<RecordWrite> write = removeExpense(gasto.id);
    const RecordWrite outcome = co_await std::move(write);
    if (outcome.resultado != RecordWrite::Resultado::hecho && self)
        Toast::show(self, ToastKind::error, QStringLiteral("The expense was not deleted"), outcome.detalle);
}
