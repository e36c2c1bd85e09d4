#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include "utils/reactive/observable.h"

class DateRangeButton;
class QPushButton;

// The window row of a list over a date window, at the right: an outline button "Filter Date: " and
// both days, which opens the range picker on the window (accepting sets it to the picked days at
// 00:00), and a primary "Reset", which sets it to the last 30 days up to now. The button follows the
// window when it is changed elsewhere.
//
//     layout->addWidget(new DateWindowBar(expensesController().dateRange));
class DateWindowBar : public QWidget {
    Q_OBJECT

  public:
    static inline const QString prefixText = QStringLiteral("Filter Date: ");
    static inline const QString resetText = QStringLiteral("Reset");
    static constexpr qint64 kResetSeconds = 2592000;  // 30 days

    explicit DateWindowBar(ObservableList<QDateTime>& window, QWidget* parent = nullptr);

    DateRangeButton* rangeButton() const { return _range; }
    QPushButton* resetButton() const { return _reset; }

  private:
    void showWindow();

    ObservableList<QDateTime>& _window;
    DateRangeButton* _range = nullptr;
    QPushButton* _reset = nullptr;
};
