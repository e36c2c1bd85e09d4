#pragma once

#include <QThread>
#include <optional>
#include <type_traits>

#include "service/database/database.h"
#include "service/storage/storage_thread.h"

// Runs `body` with the handle on the thread that owns it, between two slices of an open list import
// rather than after it (DbFixture::onStorageNow waits for the import to end): for tests that look
// at an import while it is being written, or break into it. The window's thread waits meanwhile.
template <typename F>
auto onOwnerThreadNow(const Database::Handle& h, F body) -> std::invoke_result_t<F&, DbHandle&> {
    using R = std::invoke_result_t<F&, DbHandle&>;
    if (h->thread() == QThread::currentThread()) return body(*h);
    if constexpr (std::is_void_v<R>) {
        StorageThread::instance().runAndWait([&] { body(*h); });
    } else {
        std::optional<R> result;
        StorageThread::instance().runAndWait([&] { result.emplace(body(*h)); });
        return std::move(*result);
    }
}

// Whether a list import is being written now.
inline bool importOpen(const Database::Handle& h) {
    return onOwnerThreadNow(h, [](DbHandle& d) { return d.writes().slicedOpen(); });
}
