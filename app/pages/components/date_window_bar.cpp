/*
 * Ties a range button and a reset button to an observable list that holds the start and end of a
 * date window. Both buttons write only to that list, and its changed signal brings the days back
 * to the range button's label. The list is held by reference and must outlive the bar.
 */
#include "pages/components/date_window_bar.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "pages/components/button.h"
#include "pages/components/date_range_dialog.h"

namespace {

DayRange daysOf(const std::vector<QDateTime>& window) {
    // A window without both ends is shown as today alone.
    if (window.size() < 2) {
        const QDate today = QDate::currentDate();
        return DayRange{today, today};
    }
    // Converted to local time first, because a moment kept in UTC can fall on another local day.
    return DayRange{window.front().toLocalTime().date(), window.back().toLocalTime().date()};
}

}  // namespace

DateWindowBar::DateWindowBar(ObservableList<QDateTime>& window, QWidget* parent)
    : QWidget(parent), _window(window) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    _range = new DateRangeButton(daysOf(window.items()));
    _range->setPrefix(prefixText);
    layout->addWidget(_range);
    _reset = makeButton(resetText, ButtonVariant::primary, nullptr, QStringLiteral("resetWindow"));
    layout->addWidget(_reset);

    connect(_range, &DateRangeButton::rangePicked, this, [this](const DayRange& picked) {
        _window.replaceAll({picked.first.startOfDay(), picked.last.startOfDay()});
    });
    connect(_reset, &QPushButton::clicked, this, [this] {
        const QDateTime now = QDateTime::currentDateTime();
        _window.replaceAll({now.addSecs(-kResetSeconds), now});
    });
    connect(&_window, &ObservableBase::changed, this, &DateWindowBar::showWindow);
}

void DateWindowBar::showWindow() {
    // setRange does not emit rangePicked, so following the list does not write to it again.
    _range->setRange(daysOf(_window.items()));
}
