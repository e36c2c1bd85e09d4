/*
 * Builds a list page from a Setup: the title bar actions, the date window bar, the table inside
 * its state view and the add button. The page asks the records to refresh on "Refrescar" and once
 * more when the event loop next runs; filling the table is left to others.
 */
#include "pages/components/dated_list_page.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/components/date_window_bar.h"
#include "pages/components/list_parts.h"
#include "pages/components/list_state.h"
#include "pages/components/side_sheet.h"
#include "pages/components/title_menu.h"
#include "pages/nav_drawer/nav_drawer.h"

DatedListPage::DatedListPage(Setup setup, QWidget* parent)
    : AppScaffold(setup.title, parent), _makeForm(std::move(setup.makeForm)) {
    // The lambdas copy this pointer because setup ends with the constructor; the records
    // themselves must still exist when the lambdas run.
    ComputedBase* records = &setup.records;
    QPushButton* refrescar =
        addTitleButton(QStringLiteral("Refrescar"), ButtonVariant::ghost, QStringLiteral("refresh"));
    connect(refrescar, &QPushButton::clicked, this, [records] { records->refresh(); });
    _menu = addTitleMenu(this);
    addMenuEntry(
        _menu, QStringLiteral("Sync"), QStringLiteral("sync"),
        [this, sync = std::move(setup.sync)] { sync(this); }, QStringLiteral("sync"));
    setDrawer([] { return new NavDrawer; });

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    _window = new DateWindowBar(setup.window);
    layout->addWidget(_window);

    _table = dataTable(setup.columns, setup.tableName);
    // Stretch gives the columns equal widths and keeps the user from resizing them.
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _state = new ListState(_table, QStringLiteral("There is no Data"));
    layout->addWidget(_state, 1);

    _add = addFloatingButton(layout, QStringLiteral("Add"));
    connect(_add, &QToolButton::clicked, this, &DatedListPage::openForm);
    setBody(body);

    // Records stored since the controller last ran show at once.
    QTimer::singleShot(0, this, [records] { records->refresh(); });
}

SideSheet* DatedListPage::openForm() {
    // _makeForm is called at each opening, so an earlier sheet's form is not handed over again.
    return SideSheet::open(this, _makeForm());
}
