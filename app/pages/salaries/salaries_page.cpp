/*
 * Lists the stored salary slips in a read-only table and opens the form for a new one. Two shared
 * observables feed it, the slips and the users, and a change in either leads to render(), which
 * rebuilds the rows from what the controllers hold at that moment. ListState wraps the table and
 * passes on requests to retry.
 */
#include "pages/salaries/salaries_page.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

#include "controller/salary_controller.h"
#include "controller/usuario_controller.h"
#include "pages/components/list_state.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "routes/app_router.h"
#include "utils/constant.h"
#include "utils/date_utils.h"

Salaries::Salaries(QWidget* parent) : AppScaffold(QStringLiteral("Salaries"), parent) {
    setObjectName(QStringLiteral("Salaries"));
    setDrawer([] { return new NavDrawer; });
    QPushButton* add = addTitleButton(QStringLiteral("Add"), ButtonVariant::primary);
    connect(add, &QPushButton::clicked, this, [this] {
        if (AppRouter* router = AppRouter::of(this)) router->push(QStringLiteral("/salaries/form"));
    });

    _table = new QTableWidget(0, 5);
    _table->setObjectName(QStringLiteral("tabla"));
    _table->setHorizontalHeaderLabels({"User", "Periode", "Status", "Total", "Created"});
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->verticalHeader()->setVisible(false);
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _state = new ListState(_table, QStringLiteral("There is no Data"));
    connect(_state, &ListState::retryRequested, this, [] { salaryController().salaries.refresh(); });
    setBody(_state);

    _state->followList<std::vector<SalaryModel>>(salaryController().salaries,
                                                 [this](const std::vector<SalaryModel>&) { render(); });
    // The employees' names come with the users list.
    connect(&usuarioController().usuarios, &ObservableBase::changed, this, [this] {
        // Users may arrive before the slips; there is nothing to redraw then, and the slips bring
        // their own render().
        if (salaryController().salaries.value()) render();
    });
    // Runs once control is back in the event loop, after the page has been constructed.
    QTimer::singleShot(0, this, [] { salaryController().salaries.refresh(); });
}

void Salaries::render() {
    if (!salaryController().salaries.value()) return;
    const std::vector<SalaryModel>& slips = *salaryController().salaries.value();
    {
        // Indexes the names by user id for the rows below. A slip whose user is not in the list
        // shows the id instead, such as "7", until a users list with that name arrives.
        std::map<int64_t, QString> names;
        if (const auto& users = usuarioController().usuarios.value())
            for (const UsuarioModel& u : *users) names[u.id] = u.nombre;
        _table->setRowCount(static_cast<int>(slips.size()));
        int row = 0;
        for (const SalaryModel& s : slips) {
            const auto name = names.find(s.userId);
            // The cells follow the order of the five column headers; a missing total or date gives
            // an empty cell.
            const QStringList cells{name != names.end() ? name->second : QString::number(s.userId), s.periode,
                                    s.status, s.total ? currency().format(double(*s.total)) : QString(),
                                    s.createdAt ? dateWithTime().format(*s.createdAt) : QString()};
            // The table owns its items and deletes the one it replaces, so rendering again does
            // not pile them up.
            for (int c = 0; c < cells.size(); ++c) _table->setItem(row, c, new QTableWidgetItem(cells[c]));
            ++row;
        }
    }
}
