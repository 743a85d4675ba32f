// The percentage form of a thread's priority. The seven bands are the Windows thread
// priorities idle, lowest, below normal, normal, above normal, highest and time
// critical, each given here as the nice value of the same urgency.
#include <cstdint>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "Platform/Threads/Priority.h"
#include "ThreadLib/MEngineThread.h"

namespace {

constexpr char kClassName[] = "MEngineThread";

struct Band {
  uint32_t upTo;  // highest percentage of the band
  int nice;
};

constexpr Band kBands[] = {
    {9, 19},    // idle
    {19, 10},   // lowest
    {39, 5},    // below normal
    {59, 0},    // normal
    {79, -5},   // above normal
    {89, -10},  // highest
    {100, -20}, // time critical
};

}  // namespace

void MEngineThread::SetPriorityPercentage(uint32_t percentage) {
  static MDiagnosticsLocation location(kClassName, "SetPriorityPercentage");
  if (percentage > 100) RaiseRootError(location, nullptr, __LINE__, u"InvalidArgument");
  int nice = 0;
  for (const Band& band : kBands) {
    if (percentage <= band.upTo) {
      nice = band.nice;
      break;
    }
  }
  const int error = Platform::SetCurrentThreadNice(nice);
  if (error != 0) RaiseRootError(location, nullptr, __LINE__, u"SetThreadPriority", u"winErrorCode", error);
}
