#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "model/metodo_pago_model.h"
#include "pages/components/app_scaffold.h"

class ListState;
class QMenu;
class QTableWidget;
class QToolButton;

// "/due-payment": every due payment, oldest first. "More" on a row opens the form on it; "Add"
// opens the form on a new one, whatever was selected before.
class DuePayment : public AppScaffold {
    Q_OBJECT

  public:
    explicit DuePayment(QWidget* parent = nullptr);

    QTableWidget* table() const { return _table; }
    ListState* listState() const { return _state; }
    QMenu* menu() const { return _menu; }
    QToolButton* addButton() const { return _add; }

  private:
    void fill(const std::vector<MetodoPagoModel>& payments);
    void openForm(std::optional<MetodoPagoModel> payment);

    QTableWidget* _table = nullptr;
    ListState* _state = nullptr;
    QMenu* _menu = nullptr;
    QToolButton* _add = nullptr;
};
