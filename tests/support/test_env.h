#pragma once

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

namespace kestrova::test {

// Sets HOME and the XDG folders of this process to folders below `home`.
void pointHomeAt(const QString& home);

// Runs the event loop until `done` holds or the time runs out; true when it held.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs a coroutine to its end on the event loop and gives its result (or rethrows its failure).
template <typename T>
T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}
inline void run(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

// Path of a helper program built from tests/**/*_child.cpp.
QString childProgram(const QString& name);

}  // namespace kestrova::test
