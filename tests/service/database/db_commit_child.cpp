// Stores one record with a synchronous write and is killed right after the write returns, before
// any orderly shutdown: the record must still be there for the next process.
#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "service/database/child_store.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    Database::setSchemasForTesting(testSchemas());
    QCoro::waitFor(storeOneTestRecord(QString::fromUtf8(argv[1])));
    std::fputs("committed\n", stdout);
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 0;
}
