#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <vector>

#include "model/salary_model.h"
#include "model/usuario_model.h"
#include "model/venta_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The salary slips, and the window of days over which the salary form sums an employee's sales.
class SalaryController {
  public:
    SalaryController();

    // Every slip with its lines; re-runs only when refreshed.
    Computed<std::vector<SalaryModel>> salaries;
    // The window's start, then its end; the last 31 days at creation. Replaced whole by the form.
    ObservableList<QDateTime> dateRange;
    // The employee the salary form is made for, or none.
    Observable<std::optional<UsuarioModel>> selectedUser;
    // That employee's sales over dateRange (seller id 0 when nobody is chosen).
    Computed<std::vector<VentaModel>> userSales;

  private:
    static QCoro::Task<std::vector<SalaryModel>> fetchSalaries();
    static QCoro::Task<std::vector<VentaModel>> fetchUserSales(std::vector<QDateTime> range, int64_t seller);
};

// The one controller of the process, created on first use.
SalaryController& salaryController();
