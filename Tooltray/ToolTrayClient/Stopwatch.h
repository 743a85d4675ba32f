#pragma once
// The tray client's stopwatch on the high-resolution counter: it times the waits for
// acknowledgements and the trace log's time column.
#include <cstdint>

// Where a stopwatch reads time. Without a counter no stopwatch runs and every elapsed
// time is 0.
struct CCounterSource {
  bool exists = false;
  int64_t frequency = 0;  // counts per second
  int64_t (*read)() = nullptr;
};

// The process's high-resolution counter, looked up once, on first use.
const CCounterSource& ProcessCounter();

// Not shared between threads.
class CStopwatch {
 public:
  explicit CStopwatch(const CCounterSource& counter = ProcessCounter()) : m_counter(counter) {}

  // Starts timing from now.
  void Start();
  // Seconds from Start to now while running, to Stop afterwards; 0 before any Start.
  double Elapsed();
  // Keeps the time measured so far.
  void Stop();

  bool IsRunning() const { return m_running; }

 private:
  void Update();

  CCounterSource m_counter;
  bool m_running = false;
  int64_t m_startCount = 0;
  int64_t m_elapsedCount = 0;
  int64_t m_lastCount = 0;
};
