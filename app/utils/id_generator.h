#pragma once

#include <cstdint>

// Ids taken from the clock. Each is max(now, last + 1) in its own unit, so two records made in
// the same tick never share an id and the sequence never goes back when the clock does.

// Microseconds since the epoch (records numbered by the application).
int64_t nextClockId();
// Milliseconds since the epoch (request notes); a sequence of its own.
int64_t nextClockIdMillis();
