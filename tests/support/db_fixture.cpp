#include "support/db_fixture.h"

#include <qcoro/qcorofuture.h>

QCoro::Task<Database::Handle> DbFixture::awaitHandle() {
    Database database;
    co_return co_await database.db();
}
