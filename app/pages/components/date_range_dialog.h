#pragma once

#include <qcoro/qcorotask.h>
#include <QDate>
#include <QPushButton>
#include <QString>
#include <optional>

#include "pages/components/dialog.h"
#include "pages/components/pending_answer.h"

class QCalendarWidget;
class QLabel;

// Two picked calendar days, the first never after the last (one day: both the same).
struct DayRange {
    QDate first;
    QDate last;
    bool operator==(const DayRange&) const = default;
};

enum class DatePickMode { range, single };

// The calendar date-picker: in range mode the first click picks one end and the second the other,
// in either order; a third click starts a new range. In single mode each click picks one day.
// "Aceptar" gives the picked days, "Cancelar" or closing gives none.
//
//     std::optional<DayRange> picked = co_await DateRangeDialog::ask(this, DayRange{desde, hasta});
class DateRangeDialog : public Dialog {
    Q_OBJECT

  public:
    static inline const QString acceptText = QStringLiteral("Aceptar");
    static inline const QString cancelText = QStringLiteral("Cancelar");

    DateRangeDialog(QWidget* anchor, std::optional<DayRange> initial,
                    DatePickMode mode = DatePickMode::range);

    // As a click on the day in the calendar.
    void pick(const QDate& day);
    // The days picked so far (preselected: the initial ones); none before the first pick.
    std::optional<DayRange> range() const;
    // True while a range has one end picked and waits for the other.
    bool awaitingLast() const { return _awaitingLast; }
    // "dd-MM-yyyy - dd-MM-yyyy" of the picked days, as the dialog shows it.
    QString rangeText() const;
    QCalendarWidget* calendar() const { return _calendar; }

    // Ends with the accepted days, or none when the dialog was cancelled or closed.
    QCoro::Task<std::optional<DayRange>> pickedResult() const { return _picked.wait(); }

    static QCoro::Task<std::optional<DayRange>> ask(QWidget* anchor, std::optional<DayRange> initial,
                                                    DatePickMode mode = DatePickMode::range);

  private:
    void showRange();

    QCalendarWidget* _calendar = nullptr;
    QLabel* _label = nullptr;
    DatePickMode _mode;
    QDate _first;
    QDate _last;
    bool _awaitingLast = false;
    PendingAnswer<std::optional<DayRange>> _picked;
};

// "dd-MM-yyyy - dd-MM-yyyy": how a window of days is written on its button and in the picker.
QString dayRangeText(const DayRange& range);

// A button labelled with a window of days that opens the picker preselected with it; accepting sets
// the window to the picked days and emits rangePicked.
class DateRangeButton : public QPushButton {
    Q_OBJECT

  public:
    explicit DateRangeButton(DayRange range, QWidget* parent = nullptr);

    DayRange range() const { return _range; }
    // Sets the window and the label, without rangePicked.
    void setRange(const DayRange& range);
    // A text shown before the two dates ("Filter Date: "); none by default.
    void setPrefix(const QString& prefix);
    // Opens the picker (what a click does) and returns it, or the one already open.
    DateRangeDialog* openPicker();

  signals:
    void rangePicked(const DayRange& range);

  private:
    DayRange _range;
    QString _prefix;
    QPointer<DateRangeDialog> _picker;
};
