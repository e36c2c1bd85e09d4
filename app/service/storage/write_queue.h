#pragma once

// The write transactions of one connection: one at a time, never nested, in the order in which they
// start, whether run at once (synchronous), queued for the loop of the connection's thread
// (asynchronous) or written in slices over several turns of that loop (a list import).

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class WriteQueue {
  public:
    // What the queue needs of its connection. `exec` runs one statement (BEGIN IMMEDIATE, COMMIT)
    // and throws on failure; `beforeCommit` writes what the connection kept aside during the
    // transaction, just before its COMMIT (a failure rolls the transaction back); `rollback` undoes
    // the transaction still open, if any, and forgets what was kept aside for it; `requireOpen`
    // throws when the connection is closed (or used from another thread); `context` is the object
    // whose thread's loop runs the queued writes and the slices.
    struct Connection {
        std::function<void(const char* sql)> exec;
        std::function<void()> beforeCommit;
        std::function<void()> rollback;
        std::function<void()> requireOpen;
        std::function<bool()> isOpen;
        QObject* context = nullptr;
        QString name;
    };
    explicit WriteQueue(Connection connection) : _c(std::move(connection)) {}
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // As DbHandle's writeTxnSync, writeTxnAsync, writeTxnDetached, flushPendingWrites.
    void runSync(const std::function<void()>& body);
    QFuture<void> enqueue(std::function<void()> body);
    void enqueueDetached(std::function<void()> body, const QString& what);
    void runQueued();
    bool inTransaction() const { return _inTxn; }
    // Inside a write transaction: `then` runs right after it commits, before its caller goes on, and
    // not at all when it rolls back; outside one, at once. It must not throw (a failure is logged).
    void afterCommit(std::function<void()> then);
    // Inside a write transaction: `step` runs once its body has succeeded, as the last thing before
    // its COMMIT (after what the connection kept aside), and not at all when the body fails; a throw
    // rolls the transaction back. Outside one, at once.
    void beforeCommit(std::function<void()> step);

    // As DbHandle's writeTxnInSlices.
    QFuture<void> startSliced(std::function<bool()> writeSome);
    bool slicedOpen() const { return _sliced != nullptr; }
    // Calls `then` once no sliced write is open: after the open one has committed or rolled back (and
    // the writes queued meanwhile have run), at once when none is.
    void afterSliced(std::function<void()> then);
    // Runs the remaining slices of the open sliced write, if any, and commits it, without a turn of
    // the event loop.
    void finishSliced();

  private:
    // BEGIN IMMEDIATE, the body, COMMIT; a failure rolls back and is rethrown.
    void runInTransaction(const std::function<void()>& body);
    void scheduleSlice();
    void runSlice();
    void endSliced(std::exception_ptr failure);
    void commit();
    void runAfterCommit();
    void forgetCommitSteps();

    struct QueuedWrite {
        std::function<void()> body;
        std::shared_ptr<QPromise<void>> promise;
    };
    struct SlicedWrite {
        std::function<bool()> writeSome;
        std::shared_ptr<QPromise<void>> committed;
        uint64_t generation = 0;
        std::vector<std::function<void()>> waiting;
    };

    Connection _c;
    std::deque<QueuedWrite> _queue;
    bool _drainScheduled = false;
    bool _inTxn = false;
    std::unique_ptr<SlicedWrite> _sliced;
    uint64_t _slicedGeneration = 0;
    std::vector<std::function<void()>> _beforeCommit;
    std::vector<std::function<void()>> _afterCommit;
};
