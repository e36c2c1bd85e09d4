/*
 * Paints a small circle from the shared connection flag and repaints it whenever that flag
 * changes.
 */
#include "pages/components/online_dot.h"

#include <QHBoxLayout>

#include "pages/components/tone.h"
#include "utils/online_flag.h"

OnlineDot::OnlineDot(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("onlineDot"));
    setFixedSize(12, 12);
    connect(&isDeviceConnected(), &ObservableBase::changed, this, &OnlineDot::follow);
    // The connection reports only later changes, so the first state is read by hand.
    follow();
}

void OnlineDot::follow() {
    _online = isDeviceConnected().value();
    setProperty("online", _online);
    const QColor colour = _online ? toneColor(Tone::success) : toneColor(Tone::neutral);
    // A radius of 6 on the fixed 12 by 12 label makes a full circle.
    setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(colour.name()));
    setToolTip(_online ? QStringLiteral("Online") : QStringLiteral("Offline"));
}

QHBoxLayout* onlineRow(OnlineDot* dot, QWidget* close) {
    auto* row = new QHBoxLayout;
    row->addWidget(dot);
    row->addStretch();
    row->addWidget(close);
    return row;
}
