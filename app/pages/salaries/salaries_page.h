#pragma once

#include "pages/components/app_scaffold.h"

class ListState;
class QTableWidget;

// "/salaries": the stored salary slips, newest last, each with its employee, period, status and
// total; "Add" opens the form of a new slip.
class Salaries : public AppScaffold {
    Q_OBJECT

  public:
    explicit Salaries(QWidget* parent = nullptr);

  private:
    void render();

    QTableWidget* _table;
    ListState* _state;
};
