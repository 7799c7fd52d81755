// Seconds (the timeline model's float times) to the 100-nanosecond units of the editing services.
#pragma once

#include <cmath>
#include <cstdint>

// seconds x 10^7, truncated toward zero. The float is taken at the decimal value it stands for
// (its shortest round-trip form: 2.3f is 2.3, not 2.2999999523...), so 2.3f gives 23000000 and
// a time written as a decimal in a data file lands on the unit it names. The product is exact
// (no rounding before the truncation); values beyond the 64-bit range saturate, NaN gives 0.
std::int64_t SecondsToRefTime(float seconds);

// The most seconds a time of the editing services holds: 2^63 - 1 units of 100 ns.
inline constexpr double kMaxRefTimeSeconds = 922337203685.4775807;

// Whether a time in seconds is one the editing services can hold: a number, and no further from 0
// than kMaxRefTimeSeconds. A time from a data file that fails this is damaged, not saturated.
inline bool FitsTimeline(double seconds) { return std::fabs(seconds) <= kMaxRefTimeSeconds; }
