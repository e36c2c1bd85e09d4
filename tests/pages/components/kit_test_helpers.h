#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <memory>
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

// A window of 1280 x 720 shown for each test, for the widgets under test to sit on.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(1280, 720);
        window->show();
    }

    std::unique_ptr<QWidget> window;
};

}  // namespace kit_test
