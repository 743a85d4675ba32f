#pragma once
// KStopwatch: elapsed wall time in whole milliseconds from the monotonic performance
// counter. It never stops; Start restarts it at any time. Before the first Start it
// measures from the counter's origin (here: since boot). Used by one thread at a time.
#include <cstdint>

class KStopwatch {
 public:
  using Counter = int64_t (*)();

  // Start 0, the frequency of the performance counter.
  KStopwatch();
  // Another counter with its ticks per second (greater than 0), as tests need.
  KStopwatch(Counter counter, int64_t frequency);

  // Start = the counter now.
  void Start();
  // (now - start) * 1000 / frequency, truncated toward zero: completed milliseconds.
  // The product is formed in 128 bits, so a counter read long after its origin still
  // gives the exact value.
  int64_t GetElapsedMs() const;

  int64_t GetStart() const { return m_start; }
  int64_t GetFrequency() const { return m_frequency; }

 private:
  Counter m_counter;
  int64_t m_start = 0;
  int64_t m_frequency;
};
