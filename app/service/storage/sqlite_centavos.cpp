/*
 * Exposes centavos() to SQL as a one-argument function.
 */
#include "service/storage/sqlite_centavos.h"

#include <sqlite3.h>

#include "utils/decimal_format.h"

namespace {

void centavosDe(sqlite3_context* context, int, sqlite3_value** argv) {
    // sqlite3_value_double reads NULL as 0.0, which would turn a missing amount into zero.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int64(context, centavos(sqlite3_value_double(argv[0])));
}

}  // namespace

int registerCentavosFunction(sqlite3* db) {
    // SQLite accepts only deterministic functions in an index expression.
    return sqlite3_create_function_v2(db, "kv_centavos", 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      centavosDe, nullptr, nullptr, nullptr);
}
