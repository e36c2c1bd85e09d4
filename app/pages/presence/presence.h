#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "model/presence_model.h"
#include "pages/components/app_scaffold.h"

class DateWindowBar;
class ListState;
class QMenu;
class QTableWidget;
class QToolButton;
class SideSheet;

// "/presence": the check-ins and check-outs of presenceController's window, oldest first, with the
// user's name looked up for each row; "Add" opens PresenceForm in a side sheet.
class Presence : public AppScaffold {
    Q_OBJECT

  public:
    explicit Presence(QWidget* parent = nullptr);

    QTableWidget* table() const { return _table; }
    ListState* listState() const { return _state; }
    DateWindowBar* windowBar() const { return _window; }
    QMenu* menu() const { return _menu; }
    QToolButton* addButton() const { return _add; }

    // Opens the entry sheet (what "Add" does).
    SideSheet* openForm();

  private:
    void fill(const std::vector<PresenceModel>& presences);
    static QCoro::Task<void> showName(QPointer<Presence> self, quint64 generation, int row, int64_t user);

    QTableWidget* _table = nullptr;
    ListState* _state = nullptr;
    DateWindowBar* _window = nullptr;
    QMenu* _menu = nullptr;
    QToolButton* _add = nullptr;
    // Each fill of the table counts up, so a name that answers after a newer fill is dropped.
    quint64 _generation = 0;
};
