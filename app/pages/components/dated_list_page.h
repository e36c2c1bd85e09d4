#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "pages/components/app_scaffold.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

class DateWindowBar;
class ListState;
class QMenu;
class QTableWidget;
class QToolButton;
class SideSheet;

// A back-office list of the records dated in a window of days: "Refrescar" and a "Sync" menu entry
// in the title bar, the window row, the records' table (or its loading, error or empty state) and
// the "+" that opens the entry sheet. The records' controller lives for the whole process, so the
// page reads them again once it is up. A subclass fills the table with ListState::followList.
class DatedListPage : public AppScaffold {
    Q_OBJECT

  public:
    struct Setup {
        QString title;
        ObservableList<QDateTime>& window;
        ComputedBase& records;
        // What "Sync" runs, with the page as the place to report a failure.
        std::function<void(QWidget* page)> sync;
        QStringList columns;
        QString tableName;
        std::function<QWidget*()> makeForm;
    };

    DatedListPage(Setup setup, QWidget* parent);

    QTableWidget* table() const { return _table; }
    ListState* listState() const { return _state; }
    DateWindowBar* windowBar() const { return _window; }
    QMenu* menu() const { return _menu; }
    QToolButton* addButton() const { return _add; }

    // Opens the entry sheet (what "Add" does).
    SideSheet* openForm();

  private:
    std::function<QWidget*()> _makeForm;
    QTableWidget* _table = nullptr;
    ListState* _state = nullptr;
    DateWindowBar* _window = nullptr;
    QMenu* _menu = nullptr;
    QToolButton* _add = nullptr;
};
