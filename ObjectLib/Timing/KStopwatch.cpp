/*
 * Measures elapsed time as the difference between two readings of one counter function, scaled by
 * its frequency.
 */
#include "ObjectLib/Timing/KStopwatch.h"

#include "Platform/Threads/Clock.h"

namespace {
__extension__ typedef __int128 Wide;
}  // namespace

KStopwatch::KStopwatch()
    : m_counter(&Platform::PerformanceCounter), m_frequency(Platform::PerformanceFrequency()) {}

KStopwatch::KStopwatch(Counter counter, int64_t frequency) : m_counter(counter), m_frequency(frequency) {}

void KStopwatch::Start() { m_start = m_counter(); }

int64_t KStopwatch::GetElapsedMs() const {
  // Widened before subtracting, so neither difference nor product overflows; at 10,000,000 ticks
  // per second, 25,000 ticks give 2.
  const Wide elapsed = static_cast<Wide>(m_counter()) - m_start;
  return static_cast<int64_t>(elapsed * 1000 / m_frequency);
}
