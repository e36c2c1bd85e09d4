/*
 * Checks that the microsecond and millisecond id sequences start no lower than the clock and keep
 * rising, even when ids are asked for faster than the clock ticks.
 */
#include "utils/id_generator.h"

#include <gtest/gtest.h>

#include <chrono>

namespace id_generator_test {

template <class Unit>
int64_t now() {
    return std::chrono::duration_cast<Unit>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(IdGeneratorTest, MicrosecondIdsStrictlyIncreaseInATightLoop) {
    const int64_t before = now<std::chrono::microseconds>();
    int64_t last = nextClockId();
    EXPECT_GE(last, before);
    // Several calls can fall in the same microsecond, where the bare clock value would repeat.
    for (int i = 0; i < 200000; ++i) {
        const int64_t next = nextClockId();
        ASSERT_GT(next, last);
        last = next;
    }
}

TEST(IdGeneratorTest, MillisecondIdsAreASequenceOfTheirOwn) {
    const int64_t before = now<std::chrono::milliseconds>();
    int64_t last = nextClockIdMillis();
    EXPECT_GE(last, before);
    for (int i = 0; i < 20000; ++i) {
        // Microsecond ids drawn in between would show up in a shared counter.
        nextClockId();
        const int64_t next = nextClockIdMillis();
        ASSERT_GT(next, last);
        last = next;
    }
    // Still milliseconds: the microsecond sequence never leaks into it.
    EXPECT_LT(last, nextClockId() / 100);
}

}  // namespace id_generator_test
