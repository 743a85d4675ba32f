#pragma once
// Thinning of a log record that can repeat at the tray's line rate: the first one is
// written, then at most one per interval, each telling how many were left out since
// the one before. Runs on the thread that drives the tray client; not shared.
#include <cstdint>

#include "Tooltray/ToolTrayClient/Stopwatch.h"

class CRecordThinning {
 public:
  // The interval is timed from construction on the counter (without one, only the
  // first record is ever written).
  explicit CRecordThinning(double intervalSeconds, const CCounterSource& counter = ProcessCounter());

  // One more occurrence: true when its record is to be written, `leftOut` then being
  // the number of occurrences whose records were not written since the last one that
  // was. False counts this occurrence as left out.
  bool Take(uint64_t& leftOut);

 private:
  double m_interval;
  CStopwatch m_clock;
  bool m_written = false;
  double m_lastWritten = 0.0;
  uint64_t m_leftOut = 0;
};
