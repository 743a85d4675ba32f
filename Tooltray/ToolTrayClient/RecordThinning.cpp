/*
 * Decides by a running stopwatch whether an occurrence gets its record, counting the refused ones
 * until the next is accepted.
 */
#include "Tooltray/ToolTrayClient/RecordThinning.h"

CRecordThinning::CRecordThinning(double intervalSeconds, const CCounterSource& counter)
    : m_interval(intervalSeconds), m_clock(counter) {
  m_clock.Start();
}

bool CRecordThinning::Take(uint64_t& leftOut) {
  const double now = m_clock.Elapsed();
  // Refusals leave m_lastWritten alone, so steady repeats cannot postpone the next record.
  if (m_written && now - m_lastWritten < m_interval) {
    ++m_leftOut;
    return false;
  }
  leftOut = m_leftOut;
  m_leftOut = 0;
  m_written = true;
  m_lastWritten = now;
  return true;
}
