/*
 * Copies one sampled tool cycle into records the client supplies. The pointer and capacity checks
 * come first, then the additional values, and the two frames and the single value last, so a
 * rejected call leaves those three records untouched.
 */
#include "LocaliserShell/LatestDataCopy.h"

#include <limits>

void FillFrameRecord(const MSampledFrame& frame, LocaliserFrameRecord& record) {
  for (int i = 0; i < 12; ++i) record.Values[i] = frame.Values[i];
  record.Status = frame.Status;
  // Set explicitly so that the client never sees leftover bytes in the record.
  record.Padding = 0;
}

void FillValueRecord(const MSampledValue& value, LocaliserValueRecord& record) {
  record.Value = value.Value;
  record.Status = value.Status;
  record.Padding = 0;
}

HRESULT CopyLatestData(const MCycleSamplingTool& sample, LocaliserFrameRecord* latest1,
                       LocaliserValueRecord* latestValue, LocaliserFrameRecord* latest2, uint32_t capacity,
                       uint32_t* count, LocaliserValueRecord* extraValues) {
  if (latest1 == nullptr || latestValue == nullptr || latest2 == nullptr) return DRIVER_E_INVALIDARG;
  if (capacity != 0) {
    if (count == nullptr || extraValues == nullptr) return DRIVER_E_INVALIDARG;
    constexpr uint32_t kCarried = MCycleSamplingTool::kAdditionalValueCount;
    *count = kCarried;
    // The count is already stored, so a caller with capacity 3 is refused but learns that 7
    // entries are needed.
    if (capacity < kCarried) return DRIVER_E_INVALIDARG;
    for (uint32_t i = 0; i < kCarried; ++i) FillValueRecord(sample.AdditionalValues[i], extraValues[i]);
    // With capacity 10, entries 7 to 9 are filled here; with exactly 7 the loop does not run.
    for (uint32_t i = kCarried; i < capacity; ++i) {
      FillValueRecord(MSampledValue{std::numeric_limits<double>::quiet_NaN(), kStatusNotCarried}, extraValues[i]);
    }
  }
  FillFrameRecord(sample.ToolFrame, *latest1);
  FillValueRecord(sample.TipRadius, *latestValue);
  FillFrameRecord(sample.MountFrame, *latest2);
  return S_OK;
}
