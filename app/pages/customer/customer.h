#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>

#include "pages/components/app_scaffold.h"

class CustomerList;
class QProgressBar;
class QToolButton;

// "/customer": the customer list with "Refrescar" from the back-end, and the buttons to add a
// customer and to load or save the customers workbook.
class Customer : public AppScaffold {
    Q_OBJECT

  public:
    explicit Customer(QWidget* parent = nullptr);

    CustomerList* list() const { return _list; }
    QProgressBar* importProgress() const { return _progress; }

  private:
    static QCoro::Task<void> refrescar(QPointer<Customer> self);
    static QCoro::Task<void> _loadExcelFile(QPointer<Customer> self);
    static QCoro::Task<void> _exportExcelFile(QPointer<Customer> self);

    CustomerList* _list;
    QProgressBar* _progress;
};
