#pragma once
// Time sources: the monotonic high-resolution counter with its frequency, and the
// wall clock as seconds since 1970 with a millisecond part.
#include <cstdint>

namespace Platform {

// Monotonic counter, in ticks of PerformanceFrequency() per second (nanoseconds here).
int64_t PerformanceCounter();
int64_t PerformanceFrequency();

struct WallClockTime {
  int64_t seconds;        // since 1970-01-01 00:00:00 UTC
  uint16_t milliseconds;  // 0..999
};
WallClockTime WallClockNow();

}  // namespace Platform
