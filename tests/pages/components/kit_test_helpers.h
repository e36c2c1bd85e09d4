#pragma once

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <optional>

namespace kit_test {

// Starts `task` and keeps its result in `out` when it ends, so a test can act while it waits.
template <typename T>
QCoro::Task<void> keep(QCoro::Task<T> task, std::optional<T>* out) {
    out->emplace(co_await std::move(task));
}

// Whether the widget is gone once pending deleteLater() calls have run. A test body runs outside
// any event loop, where processEvents() leaves such deletions waiting.
template <typename T>
bool deletedNow(const QPointer<T>& widget) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return widget.isNull();
}

}  // namespace kit_test
