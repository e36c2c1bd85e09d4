/*
 * Keeps one process-wide set of time-outs, restored by assigning a default-built one.
 */
#include "service/backend/api/backend_timeouts.h"

BackendTimeouts& BackendTimeouts::current() {
    static BackendTimeouts timeouts;
    return timeouts;
}

void BackendTimeouts::resetForTesting() {
    current() = BackendTimeouts{};
}
