#pragma once

// The form of a Database operation's body: `co_await onStorage([...](DbHandle& h) { ... })` runs the
// synchronous body with the open handle on the storage thread, which owns the connection, and gives back its
// result or its failure. The body captures values only and returns a value: records cross threads.
// It runs after an open list import has committed or rolled back, so it never reads half an import
// nor writes inside one. It must not touch what belongs to the window's thread (widgets, the online
// flag, the signed-in user, controllers): read those before and pass their values in.

#include <memory>
#include <type_traits>

#include "service/storage/db_handle.h"
#include "service/storage/shared_handle.h"
#include "service/storage/storage_thread.h"

template <typename F>
QCoro::Task<std::invoke_result_t<F&, DbHandle&>> onStorage(F body) {
    using R = std::invoke_result_t<F&, DbHandle&>;
    const shared_handle::Handle h = co_await shared_handle::opened();
    // The result is moved over to the caller's thread, never copied there: a long list copied and
    // then freed there would hold the window.
    Handover<R> result;
    StorageThread::instance().post([h, result, body = std::move(body)]() mutable {
        // Deferred past an open list import, on the thread itself: the import's state is the
        // connection's and is only ever looked at there.
        h->writes().afterSliced([h, result, body = std::move(body)]() mutable {
            auto run = [&] { return body(*h); };
            result.fill(run);
        });
    });
    QCoro::Task<R> taken = result.take();
    co_return co_await std::move(taken);
}

// Drops `held` on the storage thread: freeing a long list of records (an import's) takes longer than a
// frame of the window.
template <typename T>
void freeOnStorage(std::shared_ptr<T> held) {
    StorageThread::instance().post([held = std::move(held)]() mutable { held.reset(); });
}
