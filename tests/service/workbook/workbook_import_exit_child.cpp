// Starts importing the products workbook it is given and ends, as the application does when its
// window is closed, while the import is still being written: the end must come, and the database
// hold the whole file or none of it.
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <cstdio>

#include "service/workbook/producto_workbook.h"
#include "support/owner_thread_now.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    Database::setSchemasForTesting({&ProductoModel::schema()});
    QFuture<Database::Handle> opening = Database().db();
    opening.waitForFinished();
    const Database::Handle h = opening.result();
    QCoro::Task<WorkbookOutcome> importing = ProductoWorkbook::importFile(QString::fromLocal8Bit(argv[1]));
    while (!importOpen(h)) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::fputs("importing\n", stdout);
    return 0;
}
