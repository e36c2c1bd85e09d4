/*
 * Runs the write transactions of one connection one after another. Synchronous, queued and sliced
 * writes open with BEGIN IMMEDIATE and end in commit() or a rollback; _inTxn is set while write
 * code runs, _sliced while a sliced write is open, and queued writes wait while either is set. A
 * synchronous or sliced write first finishes the open sliced one and drains the queue, which keeps
 * the order. Hooks gathered during a transaction run around its COMMIT and are dropped on failure.
 */
#include "service/storage/write_queue.h"

#include <QTimer>

#include "model/database_error.h"
#include "service/storage/db_write_failure.h"
#include "utils/logger.h"

void WriteQueue::runSync(const std::function<void()>& body) {
    _c.requireOpen();
    if (_inTxn) throw DatabaseError("Las transacciones de escritura no se anidan");
    // Both steps come before this write's BEGIN: an open sliced transaction would make it nest,
    // and the queued writes were asked for earlier, so they run first.
    finishSliced();
    runQueued();
    runInTransaction(body);
}

QFuture<void> WriteQueue::startSliced(std::function<bool()> writeSome) {
    auto committed = std::make_shared<QPromise<void>>();
    committed->start();
    QFuture<void> future = committed->future();
    try {
        _c.requireOpen();
        if (_inTxn) throw DatabaseError("Las transacciones de escritura no se anidan");
        finishSliced();
        runQueued();
        _c.exec("BEGIN IMMEDIATE");
    } catch (...) {
        // A refusal reaches the caller through the future, as a failing slice does, instead of
        // being thrown.
        committed->setException(std::current_exception());
        committed->finish();
        return future;
    }
    _sliced = std::make_unique<SlicedWrite>(
        SlicedWrite{std::move(writeSome), std::move(committed), ++_slicedGeneration, {}});
    scheduleSlice();
    return future;
}

void WriteQueue::afterSliced(std::function<void()> then) {
    if (_sliced)
        _sliced->waiting.push_back(std::move(then));
    else
        then();
}

void WriteQueue::finishSliced() {
    // Inside a slice the write is already running; it ends on its own.
    if (_inTxn) return;
    while (_sliced) runSlice();
}

void WriteQueue::scheduleSlice() {
    // A timer can outlive its write: if finishSliced ends write 1 and write 2 starts before the
    // timer fires, the stale 1 no longer matches and write 2 advances by its own timer.
    const uint64_t generation = _sliced->generation;
    // A zero timer: the events and timers already due run before the next slice.
    QTimer::singleShot(0, _c.context, [this, generation] {
        if (_sliced && _sliced->generation == generation) runSlice();
    });
}

void WriteQueue::runSlice() {
    bool done = false;
    // Set only while a slice runs; between slices the SQL transaction stays open and _sliced alone
    // marks it, which lets runSync step in and finish it.
    _inTxn = true;
    try {
        done = _sliced->writeSome();
        if (done) commit();
    } catch (...) {
        _inTxn = false;
        forgetCommitSteps();
        _c.rollback();
        endSliced(std::current_exception());
        return;
    }
    _inTxn = false;
    if (done) runAfterCommit();
    if (done)
        endSliced(nullptr);
    else
        scheduleSlice();
}

void WriteQueue::endSliced(std::exception_ptr failure) {
    // Taken out first, since runQueued returns at once while _sliced is set and a waiting callback
    // may start a new sliced write.
    const std::unique_ptr<SlicedWrite> ending = std::move(_sliced);
    if (failure) ending->committed->setException(failure);
    ending->committed->finish();
    // The writes that waited for the commit, in the order they started; then the operations.
    runQueued();
    for (auto& then : ending->waiting) then();
}

void WriteQueue::commit() {
    if (_c.beforeCommit) _c.beforeCommit();
    std::vector<std::function<void()>> steps;
    steps.swap(_beforeCommit);
    for (auto& step : steps) step();
    _c.exec("COMMIT");
}

void WriteQueue::beforeCommit(std::function<void()> step) {
    if (_inTxn)
        _beforeCommit.push_back(std::move(step));
    else
        step();
}

void WriteQueue::forgetCommitSteps() {
    _beforeCommit.clear();
    _afterCommit.clear();
}

void WriteQueue::afterCommit(std::function<void()> then) {
    if (_inTxn)
        _afterCommit.push_back(std::move(then));
    else
        then();
}

// The transaction has committed: what waited for it runs now, and a failure of it is logged, never
// reported as the write's (the write is done).
void WriteQueue::runAfterCommit() {
    std::vector<std::function<void()>> pending;
    // Swapped out because a callback may run a write of its own, whose callbacks then gather in
    // _afterCommit without disturbing this loop.
    pending.swap(_afterCommit);
    for (auto& then : pending) {
        try {
            then();
        } catch (const std::exception& e) {
            appLog().severe(QStringLiteral("Tras confirmar una escritura"), QString::fromUtf8(e.what()));
        }
    }
}

void WriteQueue::runInTransaction(const std::function<void()>& body) {
    _c.requireOpen();
    _c.exec("BEGIN IMMEDIATE");
    _inTxn = true;
    try {
        body();
        commit();
        _inTxn = false;
    } catch (...) {
        _inTxn = false;
        forgetCommitSteps();
        _c.rollback();
        throw;
    }
    runAfterCommit();
}

QFuture<void> WriteQueue::enqueue(std::function<void()> body) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // Closed, or asked from a thread other than the connection's: the write fails, nothing is queued.
    try {
        _c.requireOpen();
    } catch (...) {
        promise->setException(std::current_exception());
        promise->finish();
        return future;
    }
    _queue.push_back(QueuedWrite{std::move(body), promise});
    // One timer serves a burst: three writes queued in the same turn share a single drain.
    if (!_drainScheduled) {
        _drainScheduled = true;
        QTimer::singleShot(0, _c.context, [this] {
            _drainScheduled = false;
            runQueued();
        });
    }
    return future;
}

void WriteQueue::enqueueDetached(std::function<void()> body, const QString& what) {
    QFuture<void> f = enqueue(std::move(body));
    // The failure of a write that nobody awaits is logged, not lost.
    f.onFailed([what](const std::exception& e) {
         reportDetachedWriteFailure(what, QString::fromUtf8(e.what()));
     }).onFailed([what] { reportDetachedWriteFailure(what, QStringLiteral("error desconocido")); });
}

void WriteQueue::runQueued() {
    // When a sliced write is open, endSliced drains the queue afterwards.
    if (_inTxn || _sliced) return;
    while (!_queue.empty()) {
        QueuedWrite job = std::move(_queue.front());
        _queue.pop_front();
        try {
            runInTransaction(job.body);
        } catch (...) {
            // The failure goes to this job's future alone; the loop goes on with the next job.
            job.promise->setException(std::current_exception());
        }
        job.promise->finish();
    }
}
