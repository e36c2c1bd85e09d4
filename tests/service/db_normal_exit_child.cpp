// Stores one record and ends normally, as the application does when its window is closed: the
// database file alone must then hold the record.
#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <cstdio>

#include "service/database.h"
#include "service/storage_run.h"
#include "support/test_records.h"

static QCoro::Task<void> storeOne(QString codigo) {
    TestRecord r;
    r.codigo = codigo;
    QCoro::Task<void> stored =
        onStorage([r](DbHandle& h) mutable { h.writeTxnSync([&] { h.collection<TestRecord>().put(r); }); });
    co_await std::move(stored);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    Database::setSchemasForTesting(testSchemas());
    QCoro::waitFor(storeOne(QString::fromUtf8(argv[1])));
    std::fputs("stored\n", stdout);
    return 0;
}
