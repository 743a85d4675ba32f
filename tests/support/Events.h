#pragma once
// The event rings as text. Reading a ring empties it, so a call also serves to start a
// test from an empty ring.
#include <sstream>
#include <string>

#include "BasicLib/KLogger.h"
#include "BasicLib/MDiagnostics.h"

namespace test_support {

inline std::string DumpText(KLogger* logger = KLogger::Instance()) {
  std::ostringstream out;
  KLogger::Dump(logger, out);
  return out.str();
}

// The events of the diagnostics logger.
inline std::string DumpEvents() {
  std::ostringstream out;
  GetDiagnosticsLogger()->Dump(out);
  return out.str();
}

}  // namespace test_support
