#pragma once

#include <qcoro/qcorotask.h>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "model/database_error.h"
#include "service/database/list_progress.h"

class DbHandle;

// The list store of the product and customer lists (Database joins it): one sliced write transaction
// (DbHandle::writeTxnInSlices) in which `putOne(i)` writes the list's record i, a slice at most
// kListSliceRows records or about kListSliceTime long. A record refused by SQLite (its statement alone
// undone) is reported with its position and the list goes on, to name every refused record; at the end
// the transaction commits only when nothing was refused (and never for a trial), else it is rolled back.
// A transaction SQLite rolled back on its own (a full disk) fails the whole list.
class ListStore {
  public:
    using Handle = std::shared_ptr<DbHandle>;
    using ListRefusal = RegistroRechazado::Rechazo;
    struct ListStored {
        size_t guardados = 0;  // 0 whenever `refused` is not empty: nothing was committed
        std::vector<ListRefusal> refused;
    };
    enum class ListWrite { store, trial };
    static constexpr size_t kListSliceRows = 500;
    static constexpr int kListSliceTimeMs = 8;
    static QCoro::Task<ListStored> putListInSlices(Handle h, size_t count, std::function<void(size_t)> putOne,
                                                   ListWrite mode, ListProgress progress);

    // A list that is still arriving while it is written (read from a file meanwhile): on the storage
    // thread, `arrived(next, wait)` tells how many records there are so far (putOne may write those
    // from `next` on), waiting at most `wait` when none beyond `next` has come yet, and whether the
    // list has ended and is to be kept. A slice that waits for records counts the wait in its time.
    // A list that ends not to be kept is rolled back, as a refused one.
    struct Arrived {
        size_t count = 0;
        bool ended = false;
        bool keep = true;
    };
    using Arrivals = std::function<Arrived(size_t next, std::chrono::milliseconds wait)>;
    static QCoro::Task<ListStored> putArrivingInSlices(Handle h, Arrivals arrived,
                                                       std::function<void(size_t)> putOne, ListWrite mode,
                                                       ListProgress progress);

  protected:
    ListStore() = default;
};
