#pragma once

#include <QString>
#include <cstdint>

// `value` with exactly `decimals` digits after the point (none and no point for 0), rounded half
// away from zero on the double's exact binary value: 0.0078125 gives "0.007813" at 6, while 2.675
// gives "2.67" at 2 because the double nearest 2.675 lies below it. A result that rounds to zero
// prints without a sign. NaN gives "NaN", infinities "Infinity" and "-Infinity". A negative
// `decimals` counts as 0.
QString fixedDecimals(double value, int decimals);

// `value` as it is written with two decimals (fixedDecimals at 2), in whole cents: 0.285 gives 28,
// 1.15 gives 115. NaN gives 0.
int64_t centavos(double value);
