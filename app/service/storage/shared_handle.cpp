/*
 * Holds the future and its opener in function-local statics.
 */
#include "service/storage/shared_handle.h"

namespace shared_handle {

namespace {

Opening& opening() {
    static Opening how = nullptr;
    return how;
}

}  // namespace

QFuture<Handle>& current() {
    static QFuture<Handle> cache;
    return cache;
}

void setOpening(Opening how) {
    opening() = how;
}

QFuture<Handle> opened() {
    // With no opener set, the caller gets the invalid future back.
    if (!current().isValid() && opening()) current() = opening()();
    return current();
}

}  // namespace shared_handle
