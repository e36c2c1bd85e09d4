#pragma once

#include <qcoro/qcorotask.h>
#include <QDate>
#include <QPointer>
#include <QWidget>
#include <optional>

class Card;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct ExpenseInput;

// The side sheet of "/expenses" that records one expense. It closes once the expense has been
// stored; when the store fails it says so in red and stays open with what was typed. An expense
// saved without a picked date is dated today, so that the list's window shows it.
class ExpensesForm : public QWidget {
    Q_OBJECT

  public:
    explicit ExpensesForm(QWidget* parent = nullptr);

    QPushButton* dateButton() const { return _dateButton; }
    QPushButton* saveButton() const { return _save; }
    QLabel* saveError() const { return _saveError; }

    // The picker's range of days.
    static inline const QDate kFirstDay{2000, 1, 1};
    static inline const QDate kLastDay{2101, 1, 1};

  signals:
    // The expense has been committed; the sheet closes next.
    void saved();

  private:
    bool validate(const ExpenseInput& input);
    static QCoro::Task<void> pickDate(QPointer<ExpensesForm> self);
    static QCoro::Task<void> save(QPointer<ExpensesForm> self);

    std::optional<QDate> _date;
    bool _saving = false;

    Card* _card = nullptr;
    QLineEdit* _title = nullptr;
    QLabel* _titleError = nullptr;
    QLineEdit* _amount = nullptr;
    QLabel* _amountError = nullptr;
    QPushButton* _dateButton = nullptr;
    QPlainTextEdit* _note = nullptr;
    QLabel* _saveError = nullptr;
    QPushButton* _save = nullptr;
};
