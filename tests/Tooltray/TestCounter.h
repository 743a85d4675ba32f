#pragma once
// A performance counter the test drives: 1000 counts per second, read from g_counter.
#include <cstdint>

#include "Tooltray/ToolTrayClient/Stopwatch.h"

namespace tooltray_test {

inline int64_t g_counter = 0;

inline CCounterSource TestCounter() {
  CCounterSource source;
  source.exists = true;
  source.frequency = 1000;
  source.read = [] { return g_counter; };
  return source;
}

}  // namespace tooltray_test
