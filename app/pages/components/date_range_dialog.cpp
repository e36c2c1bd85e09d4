/*
 * Lets the user pick a day or a span of days in a calendar, and provides a button that holds such
 * a span. Clicks go to pick, which keeps the two ends in order and has showRange bring the marks,
 * the label and the accept button up to date. The dialog's answer resolves a pending result for
 * callers that await ask; the button listens to the same answer and takes the range from the
 * dialog.
 */
#include "pages/components/date_range_dialog.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <QWidget>

#include "pages/components/palette.h"
#include "utils/date_utils.h"

namespace {

QString dayText(const QDate& day) {
    return dateWithoutTime().format(day.startOfDay());
}

// Runs before the dialog exists, as an argument of its base constructor. The dialog finds the
// calendar and the label again by their object names, so the names must match in both places.
QWidget* pickerBody() {
    auto* body = new QWidget();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* calendar = new QCalendarWidget(body);
    calendar->setObjectName(QStringLiteral("dateRangeCalendar"));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(calendar, 1);
    auto* label = new QLabel(body);
    label->setObjectName(QStringLiteral("dateRangeLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return body;
}

}  // namespace

QString dayRangeText(const DayRange& range) {
    return dayText(range.first) + " - " + dayText(range.last);
}

DateRangeDialog::DateRangeDialog(QWidget* anchor, std::optional<DayRange> initial, DatePickMode mode)
    : Dialog(anchor, QString(), pickerBody()), _mode(mode) {
    _calendar = body()->findChild<QCalendarWidget*>(QStringLiteral("dateRangeCalendar"));
    _label = body()->findChild<QLabel*>(QStringLiteral("dateRangeLabel"));
    setMinimumSize(325, 400);
    addButton(cancelText);
    addButton(acceptText, ButtonVariant::primary);
    // _awaitingLast stays false here, so the first click on a preselected range starts a new one.
    if (initial && initial->first.isValid()) {
        _first = initial->first;
        _last = _mode == DatePickMode::single || !initial->last.isValid() ? initial->first : initial->last;
        // Ends given in reverse order are swapped, since pick and the loop in showRange count on
        // _first not being after _last.
        if (_last < _first) std::swap(_first, _last);
        _calendar->setSelectedDate(_last);
    }
    connect(_calendar, &QCalendarWidget::clicked, this, &DateRangeDialog::pick);
    connect(this, &Dialog::answered, this, [this](const QString& answer) {
        _picked.resolve(answer == acceptText ? range() : std::nullopt);
    });
    showRange();
}

void DateRangeDialog::pick(const QDate& day) {
    if (!day.isValid()) return;
    // In range mode a click on the 10th gives 10 to 10 and waits; the 5th then makes it 5 to 10,
    // the 15th 10 to 15.
    if (_mode == DatePickMode::single || !_awaitingLast) {
        _first = day;
        _last = day;
        _awaitingLast = _mode == DatePickMode::range;
    } else {
        if (day < _first) {
            _last = _first;
            _first = day;
        } else {
            _last = day;
        }
        _awaitingLast = false;
    }
    // A direct call to pick has not moved the calendar's selection as a click has. setSelectedDate
    // does not emit clicked, so pick is not entered again.
    if (_calendar->selectedDate() != day) _calendar->setSelectedDate(day);
    showRange();
}

std::optional<DayRange> DateRangeDialog::range() const {
    if (!_first.isValid()) return std::nullopt;
    // While a range still waits for its second end both days are the same, so accepting then gives
    // a one-day range.
    return DayRange{_first, _last};
}

QString DateRangeDialog::rangeText() const {
    const std::optional<DayRange> picked = range();
    if (!picked) return QString();
    return _mode == DatePickMode::single ? dayText(picked->first) : dayRangeText(*picked);
}

void DateRangeDialog::showRange() {
    // The picked days stand out in the calendar; the previous marks are cleared first.
    _calendar->setDateTextFormat(QDate(), QTextCharFormat());
    if (const std::optional<DayRange> picked = range()) {
        QTextCharFormat inRange;
        inRange.setBackground(swatch(Swatch::border));
        // Both ends are included: 5 to 8 marks four days.
        for (QDate day = picked->first; day <= picked->last; day = day.addDays(1)) {
            _calendar->setDateTextFormat(day, inRange);
        }
    }
    _label->setText(rangeText());
    // The constructor adds the buttons before its first showRange, so accept is already disabled
    // when no day is preselected.
    if (QPushButton* accept = button(acceptText)) accept->setEnabled(range().has_value());
}

QCoro::Task<std::optional<DayRange>> DateRangeDialog::ask(QWidget* anchor, std::optional<DayRange> initial,
                                                          DatePickMode mode) {
    auto* dialog = new DateRangeDialog(anchor, initial, mode);
    // The dialog deletes itself once answered, so its result is taken before it opens and the
    // pointer is not used after the wait.
    QCoro::Task<std::optional<DayRange>> picked = dialog->pickedResult();
    dialog->open();
    co_return co_await std::move(picked);
}

DateRangeButton::DateRangeButton(DayRange range, QWidget* parent) : QPushButton(parent) {
    setProperty("variant", variantName(ButtonVariant::outline));
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("dateRangeButton"));
    setRange(range);
    connect(this, &QPushButton::clicked, this, &DateRangeButton::openPicker);
}

void DateRangeButton::setRange(const DayRange& range) {
    _range = range;
    setText(_prefix + dayRangeText(range));
}

void DateRangeButton::setPrefix(const QString& prefix) {
    _prefix = prefix;
    setRange(_range);
}

DateRangeDialog* DateRangeButton::openPicker() {
    // An answered picker lives on until its deferred deletion, so the pointer alone is not enough:
    // a click in that gap must open a new one.
    if (_picker && !_picker->isAnswered()) return _picker;
    _picker = new DateRangeDialog(this, _range);
    DateRangeDialog* picker = _picker;
    connect(picker, &Dialog::answered, this, [this, picker](const QString& answer) {
        if (answer != DateRangeDialog::acceptText) return;
        // Dialog emits answered before it schedules its deletion, so the picker can still be read
        // here.
        const std::optional<DayRange> picked = picker->range();
        if (!picked) return;
        // Set before the signal, so a slot that calls range() sees the new days.
        setRange(*picked);
        emit rangePicked(*picked);
    });
    picker->open();
    return picker;
}
