#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <vector>

#include "model/gasto_model.h"
#include "pages/components/dated_list_page.h"

// "/expenses": the expenses dated in expensesController's window, oldest first; each row can be
// deleted after a confirmation, and "Add" opens ExpensesForm in a side sheet.
class Expanses : public DatedListPage {
    Q_OBJECT

  public:
    explicit Expanses(QWidget* parent = nullptr);

  private:
    void fill(const std::vector<GastoModel>& expenses);
    static QCoro::Task<void> deleteRow(QPointer<Expanses> self, GastoModel gasto);
};
