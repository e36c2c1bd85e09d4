#include "service/database/list_store.h"

#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <algorithm>
#include <atomic>

#include "service/storage/db_handle.h"
#include "service/storage/storage_run.h"
#include "utils/loop_pause.h"

namespace {

// Thrown by the last slice of a list that must not be kept, so that the write layer rolls it back.
struct ListUndone : std::exception {};

}  // namespace

QCoro::Task<ListStore::ListStored> ListStore::putListInSlices(Handle h, size_t count,
                                                              std::function<void(size_t)> putOne,
                                                              ListWrite mode, ListProgress progress) {
    return putArrivingInSlices(
        std::move(h),
        [count](size_t, std::chrono::milliseconds) {
            return Arrived{count, true, true};
        },
        std::move(putOne), mode, std::move(progress));
}

QCoro::Task<ListStore::ListStored> ListStore::putArrivingInSlices(Handle h, Arrivals arrived,
                                                                  std::function<void(size_t)> putOne,
                                                                  ListWrite mode, ListProgress progress) {
    // One commit for the whole list: a workbook of 10,000 rows stores in well under a second. The
    // state lives with the write itself, which a close of the database may finish after this
    // coroutine is gone.
    struct State {
        size_t next = 0;
        ListStored stored;
    };
    auto state = std::make_shared<State>();
    DbHandle* raw = h.get();
    // Progress is told on the window's thread, in order, and all of it before the list's end is.
    struct Told {
        std::atomic<size_t> posted = 0;
        std::atomic<size_t> delivered = 0;
    };
    auto told = std::make_shared<Told>();
    QObject* window = QCoreApplication::instance();
    ListProgress tell;
    if (progress)
        tell = [window, told, progress = std::move(progress)](size_t stored, size_t total) {
            ++told->posted;
            QMetaObject::invokeMethod(
                window,
                [told, progress, stored, total] {
                    progress(stored, total);
                    ++told->delivered;
                },
                Qt::QueuedConnection);
        };
    // Started on the storage thread, where its slices then run, one per turn of that thread's loop.
    QCoro::Task<QFuture<void>> starting =
        onStorage([raw, state, arrived = std::move(arrived), putOne = std::move(putOne), mode,
                   progress = std::move(tell)](DbHandle& on) {
            return on.writeTxnInSlices([raw, state, arrived, putOne, mode, progress] {
                QElapsedTimer slice;
                slice.start();
                const size_t end = state->next + kListSliceRows;
                Arrived there;
                for (;;) {
                    const qint64 left = std::max<qint64>(0, kListSliceTimeMs - slice.elapsed());
                    there = arrived(state->next, std::chrono::milliseconds(left));
                    const size_t upTo = std::min(there.count, end);
                    while (state->next < upTo) {
                        const size_t i = state->next++;
                        try {
                            putOne(i);
                            ++state->stored.guardados;
                        } catch (const DatabaseError& e) {
                            // SQLite undid the refused statement alone; when it undid the whole
                            // transaction (a full disk, an I/O error), nothing of the list may be kept.
                            if (!raw->transactionActive()) throw;
                            state->stored.refused.push_back({i, e});
                        }
                        if (slice.elapsed() >= kListSliceTimeMs) break;
                    }
                    if (state->next < there.count || there.ended || state->next >= end ||
                        slice.elapsed() >= kListSliceTimeMs)
                        break;
                }
                const bool done = there.ended && state->next >= there.count;
                if (progress) progress(state->next, there.count);
                if (done && (mode == ListWrite::trial || !state->stored.refused.empty() || !there.keep))
                    throw ListUndone{};
                return done;
            });
        });
    QFuture<void> committed = co_await std::move(starting);
    std::exception_ptr failure;
    try {
        co_await committed;
    } catch (const ListUndone&) {
        state->stored.guardados = 0;
    } catch (...) {
        failure = std::current_exception();
    }
    // The end may be seen here before the last progress reached the window.
    while (told->delivered < told->posted) co_await yieldToLoop();
    if (failure) std::rethrow_exception(failure);
    co_return state->stored;
}
