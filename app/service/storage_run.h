#pragma once

// The form of a Database operation's body: `co_await onStorage([...](DbHandle& h) { ... })` runs the
// synchronous body with the open handle on the storage thread, which owns the connection, and gives back its
// result or its failure. The body captures values only and returns a value: records cross threads.
// It runs after an open list import has committed or rolled back, so it never reads half an import
// nor writes inside one. It must not touch what belongs to the window's thread (widgets, the online
// flag, the signed-in user, controllers): read those before and pass their values in.

#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <memory>
#include <type_traits>

#include "service/database.h"
#include "service/storage_thread.h"

template <typename F>
QCoro::Task<std::invoke_result_t<F&, DbHandle&>> onStorage(F body) {
    using R = std::invoke_result_t<F&, DbHandle&>;
    const Database::Handle h = co_await Database().db();
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> done = promise->future();
    StorageThread::instance().post([h, promise, body = std::move(body)]() mutable {
        // Deferred past an open list import, on the thread itself: the import's state is the
        // connection's and is only ever looked at there.
        h->afterSlicedWrite([h, promise, body = std::move(body)]() mutable {
            try {
                if constexpr (std::is_void_v<R>)
                    body(*h);
                else
                    promise->addResult(body(*h));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    });
    co_return co_await done;
}

// Drops `held` on the storage thread: freeing a long list of records (an import's) takes longer than a
// frame of the window.
template <typename T>
void freeOnStorage(std::shared_ptr<T> held) {
    StorageThread::instance().post([held = std::move(held)]() mutable { held.reset(); });
}
