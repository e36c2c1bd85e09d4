#pragma once

// What the storage tests' child programs store before they end, one way or another: one test
// record, by a synchronous write.

#include <qcoro/qcorotask.h>
#include <QString>

#include "service/database/database.h"
#include "service/storage/storage_run.h"
#include "support/test_records.h"

inline QCoro::Task<void> storeOneTestRecord(QString codigo) {
    TestRecord r;
    r.codigo = codigo;
    QCoro::Task<void> stored =
        onStorage([r](DbHandle& h) mutable { h.writeTxnSync([&] { h.collection<TestRecord>().put(r); }); });
    co_await std::move(stored);
}
