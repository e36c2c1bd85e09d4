// Stores one record with a synchronous write and is killed right after the write returns, before
// any orderly shutdown: the record must still be there for the next process.
#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "service/database.h"
#include "service/storage_run.h"
#include "support/test_records.h"

static QCoro::Task<void> storeOne(QString codigo) {
    QCoro::Task<void> write = onStorage([codigo](DbHandle& h) {
        TestRecord r;
        r.codigo = codigo;
        h.writeTxnSync([&] { h.collection<TestRecord>().put(r); });
    });
    co_await std::move(write);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    Database::setSchemasForTesting(testSchemas());
    QCoro::waitFor(storeOne(QString::fromUtf8(argv[1])));
    std::fputs("committed\n", stdout);
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 0;
}
