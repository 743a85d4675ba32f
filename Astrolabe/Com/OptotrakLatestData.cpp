/*
 * Copies the driver's latest sample into three client records. The sample is fetched once, so both
 * frames and the tip radius belong to the same cycle.
 */
#include "Astrolabe/Com/OptotrakLatestData.h"

#include <cstring>

#include "Astrolabe/Driver/MOptotrakDriver.h"

namespace {

// Field by field over a zeroed record: no stale padding bytes reach the client.
void CopyFrame(const MSampledFrame& from, MSampledFrame& to) {
  std::memset(&to, 0, sizeof to);
  std::memcpy(to.Values, from.Values, sizeof to.Values);
  to.Status = from.Status;
}

}  // namespace

HRESULT CopyOptotrakLatestData(MOptotrakDriver& driver, MSampledFrame* latest1, MSampledValue* latestValue,
                               MSampledFrame* latest2) {
  // Checked before the first write, so a refused call leaves the other outputs as they were.
  if (latest1 == nullptr || latestValue == nullptr || latest2 == nullptr) return DRIVER_E_INVALIDARG;
  const MCycleSamplingTool sample = driver.GetLatestSample();
  CopyFrame(sample.ToolFrame, *latest1);
  std::memset(latestValue, 0, sizeof *latestValue);
  latestValue->Value = sample.TipRadius.Value;
  latestValue->Status = sample.TipRadius.Status;
  CopyFrame(sample.MountFrame, *latest2);
  return S_OK;
}
