// Stores one record and ends normally, as the application does when its window is closed: the
// database file alone must then hold the record.
#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <cstdio>

#include "service/database/child_store.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    Database::setSchemasForTesting(testSchemas());
    QCoro::waitFor(storeOneTestRecord(QString::fromUtf8(argv[1])));
    std::fputs("stored\n", stdout);
    return 0;
}
