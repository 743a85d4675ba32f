/*
 * Gives new cycles recognisable "never measured" contents and copies a cycle into the layout
 * handed to the client. The defaults are built on first use and then shared read-only. A frame or
 * tip radius that is never set thus reaches the client as NaN with its status, not as a plausible
 * zero.
 */
#include "DeviceDriver/MCycleSamplingTool.h"

#include <cstring>
#include <limits>

namespace {

// Computed once and copied into every new record.
struct Defaults {
  MSampledValue value;
  MSampledFrame frame;
  Defaults() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    value.Value = nan;
    value.Status = kStatusNeverMeasured;
    for (double& v : frame.Values) v = nan;
    frame.Status = kStatusNeverMeasured;
  }
};

const Defaults& TheDefaults() {
  static const Defaults defaults;
  return defaults;
}

}  // namespace

MCycleSamplingTool::MCycleSamplingTool() : CycleIndex(0), Reserved(0) {
  const Defaults& defaults = TheDefaults();
  ToolFrame = defaults.frame;
  TipRadius = defaults.value;
  MountFrame = defaults.frame;
  for (MSampledValue& value : AdditionalValues) value = defaults.value;
}

void FillClientCycleRecord(const MCycleSamplingTool& sample, ClientCycleRecord& record) {
  // Assigning the fields alone would leave the padding undefined, for example bytes 4 to 7 between
  // CycleIndex and the mount frame.
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  record.CycleIndex = sample.CycleIndex;
  std::memcpy(record.MountFrame.Values, sample.MountFrame.Values, sizeof record.MountFrame.Values);
  record.MountFrame.Status = sample.MountFrame.Status;
  std::memcpy(record.ToolFrame.Values, sample.ToolFrame.Values, sizeof record.ToolFrame.Values);
  record.ToolFrame.Status = sample.ToolFrame.Status;
  record.TipRadius.Value = sample.TipRadius.Value;
  record.TipRadius.Status = sample.TipRadius.Status;
  record.Reserved = sample.Reserved;
}
