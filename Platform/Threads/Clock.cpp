/*
 * Reads two system clocks, one for measuring intervals and one for the date.
 */
#include "Platform/Threads/Clock.h"

#include <ctime>

namespace Platform {

int64_t PerformanceCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t PerformanceFrequency() { return 1000000000LL; }

WallClockTime WallClockNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The division rounds down, so 999999999 nanoseconds give 999, not 1000.
  return WallClockTime{static_cast<int64_t>(ts.tv_sec), static_cast<uint16_t>(ts.tv_nsec / 1000000)};
}

}  // namespace Platform
