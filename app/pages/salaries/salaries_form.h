#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <optional>
#include <vector>

#include "model/salary_model.h"
#include "pages/components/app_scaffold.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class Select;
struct SalarySlipInput;

// "/salaries/form": writes a new salary slip for one employee, with earnings and deduction lines,
// while it shows the employee's sales over a window of days and the 1 % bonus on them. Each opening
// starts with no employee chosen, one empty earnings row and no deduction rows.
class SalariesForm : public AppScaffold {
    Q_OBJECT

  public:
    explicit SalariesForm(QWidget* parent = nullptr);

    // The lines of the rows, in row order, numbered from 1.
    std::vector<ItemSalary> earnings() const;
    std::vector<ItemSalary> deductions() const;
    int earningRows() const { return static_cast<int>(_earnings.size()); }
    int deductionRows() const { return static_cast<int>(_deductions.size()); }

  private:
    // The form, built a section at a time, top to bottom.
    void buildInformation(QVBoxLayout* layout);
    void buildSalesRow(QVBoxLayout* layout, QWidget* body);
    void buildDetail(QVBoxLayout* layout, QWidget* body);
    void buildTotal(QVBoxLayout* layout, QWidget* body);
    void buildNotes(QVBoxLayout* layout);
    void buildButtons(QVBoxLayout* layout, QWidget* body);

    struct Row {
        QWidget* widget = nullptr;
        QLineEdit* description = nullptr;
        QLineEdit* amount = nullptr;
        QLabel* descriptionError = nullptr;
        QLabel* amountError = nullptr;
    };

    void addRow(std::vector<Row>& rows, QVBoxLayout* layout, const QString& prefix);
    void removeRow(std::vector<Row>& rows, QWidget* widget);
    void renameRows();
    void renderUsers();
    void renderSales();
    void showRange();
    SalarySlipInput input() const;
    bool validate();
    void count();
    static std::vector<ItemSalary> linesOf(const std::vector<Row>& rows);

    static QCoro::Task<void> pickRange(QPointer<SalariesForm> self);
    static QCoro::Task<void> save(QPointer<SalariesForm> self);

    bool _validated = false;
    bool _busy = false;
    std::optional<int64_t> _employee;
    std::vector<Row> _earnings;
    std::vector<Row> _deductions;

    Select* _user = nullptr;
    QLabel* _userPending = nullptr;
    QLabel* _userError = nullptr;
    Select* _status = nullptr;
    QLabel* _statusError = nullptr;
    QLineEdit* _periode = nullptr;
    QLabel* _periodeError = nullptr;
    QPushButton* _range = nullptr;
    QLabel* _sales = nullptr;
    QVBoxLayout* _earningsLayout = nullptr;
    QVBoxLayout* _deductionsLayout = nullptr;
    QLineEdit* _total = nullptr;
    QLabel* _totalError = nullptr;
    QPushButton* _count = nullptr;
    QLineEdit* _management = nullptr;
    QPlainTextEdit* _note = nullptr;
};
