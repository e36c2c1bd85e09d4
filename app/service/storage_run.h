#pragma once

// The form of a Database operation's body: `co_await onStorage([...](DbHandle& h) { ... })` runs the
// synchronous body with the open handle on the thread that owns the connection (the window's while
// the handle is handed there after opening, the storage thread's afterwards) and gives back its
// result or its failure. The body captures values only and returns a value: records cross threads.

#include <qcoro/qcorofuture.h>
#include <QThread>
#include <type_traits>

#include "service/database.h"
#include "service/storage_thread.h"

template <typename F>
QCoro::Task<std::invoke_result_t<F&, DbHandle&>> onStorage(F body) {
    using R = std::invoke_result_t<F&, DbHandle&>;
    const Database::Handle h = co_await Database().db();
    if (h->thread() == QThread::currentThread()) {
        if constexpr (std::is_void_v<R>) {
            body(*h);
            co_return;
        } else {
            co_return body(*h);
        }
    }
    co_return co_await StorageThread::instance().run(
        [h, body = std::move(body)]() mutable { return body(*h); });
}
