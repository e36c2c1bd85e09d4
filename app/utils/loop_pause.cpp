/*
 * Waits by suspending a coroutine on a single-shot timer kept in its frame.
 */
#include "utils/loop_pause.h"

#include <qcoro/qcorotimer.h>
#include <QTimer>
#include <algorithm>

QCoro::Task<void> pauseFor(std::chrono::milliseconds length) {
    QTimer timer;
    timer.setSingleShot(true);
    // A negative length becomes 0, as QTimer takes no negative interval.
    timer.start(std::max(length, std::chrono::milliseconds(0)));
    co_await timer;
}

QCoro::Task<void> yieldToLoop() {
    return pauseFor(std::chrono::milliseconds(0));
}
