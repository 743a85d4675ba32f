/*
 * Measures time as the difference of two raw counter readings, turned into seconds when asked for.
 * Start takes the base reading, and Elapsed and Stop refresh the difference through Update.
 */
#include "Tooltray/ToolTrayClient/Stopwatch.h"

#include "Platform/Threads/Clock.h"
#include "Tooltray/ToolTrayClient/TrayClassNames.h"

namespace {

CCounterSource ReadProcessCounter() {
  CCounterSource source;
  source.frequency = Platform::PerformanceFrequency();
  // A frequency of 0 counts as no counter, which keeps Elapsed from dividing by it.
  source.exists = source.frequency > 0;
  source.read = &Platform::PerformanceCounter;
  return source;
}

// The stopwatch is part of every tray client: linking it registers the client's names.
[[maybe_unused]] const auto g_trayNames = TrayClassNames();

}  // namespace

const CCounterSource& ProcessCounter() {
  static const CCounterSource counter = ReadProcessCounter();
  return counter;
}

void CStopwatch::Start() {
  if (m_counter.exists) {
    m_startCount = m_counter.read();
    m_lastCount = m_startCount;
    m_elapsedCount = 0;
  }
  m_running = true;
}

void CStopwatch::Update() {
  if (!m_running || !m_counter.exists) return;
  m_lastCount = m_counter.read();
  m_elapsedCount = m_lastCount - m_startCount;
}

double CStopwatch::Elapsed() {
  Update();
  if (!m_counter.exists) return 0.0;
  return static_cast<double>(m_elapsedCount) / static_cast<double>(m_counter.frequency);
}

void CStopwatch::Stop() {
  // The last reading is taken while m_running is still true; with the flag cleared first, Update
  // would return early and lose the time since the previous reading.
  Update();
  m_running = false;
}
