// Asks for the database and ends before the event loop ever ran its opening: the process must end
// normally instead of waiting forever on the unfinished opening.
#include <QCoreApplication>
#include <cstdio>

#include "service/database/database.h"
#include "support/test_records.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Database::setSchemasForTesting(testSchemas());
    [[maybe_unused]] QCoro::Task<void> pending = Database().clearAllData();
    std::fputs("leaving\n", stdout);
    std::fflush(stdout);
    return 0;
}
