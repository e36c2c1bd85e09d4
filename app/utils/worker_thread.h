#pragma once

// The one thread beside the storage thread: it reads imported files and lays out PDFs, so that
// neither holds the window, and checks the copy of a backup being restored before it becomes the
// database. Its jobs take values and give back values; they share nothing mutable with the window's
// thread and never touch the database.

#include <memory>

#include "utils/job_thread.h"

// Started on first use, stopped at the application's end.
JobThread& workerThread();

// Runs `body` on the worker thread; the caller resumes with its result moved over, or its failure.
template <typename F>
QCoro::Task<std::invoke_result_t<F&>> onWorker(F body) {
    return onThread(&workerThread(), std::move(body));
}

// Drops `held` on the worker thread when nobody else holds it: a long list of records takes longer to
// free than a frame of the window.
template <typename T>
void freeOnWorker(std::shared_ptr<T> held) {
    if (!held || held.use_count() > 1 || workerThread().isCurrent()) return;
    workerThread().post([held = std::move(held)]() mutable { held.reset(); });
}
