/*
 * Hands out strictly increasing ids from the wall clock by moving an atomic last value forward,
 * with a separate counter for each unit.
 */
#include "utils/id_generator.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

template <class Unit>
int64_t nextAfter(std::atomic<int64_t>& last) {
    const int64_t now =
        std::chrono::duration_cast<Unit>(std::chrono::system_clock::now().time_since_epoch()).count();
    int64_t previous = last.load();
    int64_t next = 0;
    do {
        // Worked out again on each try, since a failed exchange loads the current last value into
        // previous.
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

std::atomic<int64_t> lastMicros{0};
std::atomic<int64_t> lastMillis{0};

}  // namespace

int64_t nextClockId() {
    return nextAfter<std::chrono::microseconds>(lastMicros);
}

int64_t nextClockIdMillis() {
    return nextAfter<std::chrono::milliseconds>(lastMillis);
}
