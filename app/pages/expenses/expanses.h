#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "model/gasto_model.h"
#include "pages/components/app_scaffold.h"

class DateWindowBar;
class ListState;
class QMenu;
class QTableWidget;
class QToolButton;
class SideSheet;

// "/expenses": the expenses dated in expensesController's window, oldest first; each row can be
// deleted after a confirmation, and "Add" opens ExpensesForm in a side sheet.
class Expanses : public AppScaffold {
    Q_OBJECT

  public:
    explicit Expanses(QWidget* parent = nullptr);

    QTableWidget* table() const { return _table; }
    ListState* listState() const { return _state; }
    DateWindowBar* windowBar() const { return _window; }
    QMenu* menu() const { return _menu; }
    QToolButton* addButton() const { return _add; }

    // Opens the entry sheet (what "Add" does).
    SideSheet* openForm();

  private:
    void fill(const std::vector<GastoModel>& expenses);
    static QCoro::Task<void> remove(QPointer<Expanses> self, GastoModel gasto);

    QTableWidget* _table = nullptr;
    ListState* _state = nullptr;
    DateWindowBar* _window = nullptr;
    QMenu* _menu = nullptr;
    QToolButton* _add = nullptr;
};
