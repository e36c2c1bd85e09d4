#pragma once

#include <sqlite3.h>

// Leaves a cached statement ready for its next use, whatever happened.
struct StatementReset {
    sqlite3_stmt* stmt;
    ~StatementReset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};
