/*
 * Converts a server cycle in one pass: pick out the single 6D value, translate its status, write
 * the pose or NaN, add tip data and index, then trace the record and deliver it. The translated
 * status decides whether the pose is usable, so it is computed before the pose is written. Tip
 * data arrives separately through OnTipChange; the tool handler keeps it for its following cycles,
 * while the mount handler only traces it. Since records are reused, an invalid pose is overwritten
 * rather than skipped.
 */
#include "Sextant/Cycles/MOcmmCommunicationCycleHandler.h"

#include <cmath>
#include <limits>
#include <utility>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "ObjectLib/Values/KValue.h"

namespace {

const char kToolClass[] = "MOcmmCommunicationCycleHandlerTool";
const char kMountClass[] = "MOcmmCommunicationCycleHandlerMount";

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Severities and source of the status words made here.
constexpr uint32_t kSeverityGood = 0x10000000u;
// Words of this severity still count as valid, so their pose is delivered; only kSeverityInvalid
// leads to a NaN pose.
constexpr uint32_t kSeverityWarning = 0x80000000u;
constexpr uint32_t kSeverityInvalid = 0xF0000000u;
constexpr uint32_t kSourceValue = 0x100000u;

// The upper 3 x 4 of the frame, column by column; `sign` applies to the x and z axes.
void WritePose(const KValue6D& value, double sign, double (&pose)[12]) {
  // Columns 0 to 2 are the axes and column 3 is the position, which keeps its sign. With -1, two
  // axes flip together, so a right-handed frame stays right-handed; m(1, 2) lands negated in
  // pose[7].
  const Frame& m = value.frame;
  const double signs[4] = {sign, 1.0, sign, 1.0};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 3; ++row) pose[column * 3 + row] = signs[column] * m(row, column);
}

// Clears what an earlier cycle left in the reused record, so that a stale pose cannot pass for a
// current one.
void WriteNaNPose(double (&pose)[12]) {
  for (double& v : pose) v = kNaN;
}

// A radius for the trace, in micrometres; -1 for none (NaN) or one out of range.
int32_t TraceRadius(double radius) {
  // The limit keeps the product below 1e9, which fits an int32_t; converting a larger double or
  // NaN would be undefined. A radius of 2.5 is traced as 2500.
  return std::isfinite(radius) && std::fabs(radius) < 1.0e6 ? static_cast<int32_t>(radius * 1000.0) : -1;
}

}  // namespace

// The order of the tests matters: 40 is picked out as good before the warning range takes 11 to
// 100. So 5 gives good with detail 80, 50 gives a warning with detail 800, and 101 is invalid. The
// largest detail, 32767 * 16 = 0x7FFF0, stays below the kSourceValue bit.
uint32_t ConvertValueStatus(int32_t v) {
  const uint32_t detail = static_cast<uint32_t>(v) * 16u;
  if (v == 0) return 0;
  if (v <= 10 || v == 40) return MakeStatusCode(kSeverityGood, kSourceValue, detail);
  if (v <= 100) return MakeStatusCode(kSeverityWarning, kSourceValue, detail);
  if (v <= 32767) return MakeStatusCode(kSeverityInvalid, kSourceValue, detail);
  return kStatusNeverMeasured;
}

std::vector<uint32_t> MOcmmCommunicationCycleHandler::TakeGroups() {
  std::vector<uint32_t> groups = std::move(m_groups);
  // A moved-from vector is only guaranteed to be valid, not empty, hence the explicit clear.
  m_groups.clear();
  return groups;
}

// The result points into `values` and must not outlive it. A value of another type gives null
// through the dynamic_cast.
const KValue6D* MOcmmCommunicationCycleHandler::SingleFrameOf(const Values& values) {
  if (values.size() != 1 || values.front() == nullptr) return nullptr;
  return dynamic_cast<const KValue6D*>(values.front().get());
}

MOcmmCommunicationCycleHandlerTool::MOcmmCommunicationCycleHandlerTool(ICycleSinkSamplingTool* sink, bool primary,
                                                                       IMeasurementEventHelper* helper)
    : MOcmmCommunicationCycleHandler(sink, primary), m_tipRadius(kNaN), m_helper(helper) {
  static MDiagnosticsLocation location(kToolClass, "MOcmmCommunicationCycleHandlerTool");
  // The location is static and shared by all handlers of the class, so it is pointed at this
  // object before each log call.
  location.SetObject(this);
  location.LogConstruction();
}

MOcmmCommunicationCycleHandlerTool::~MOcmmCommunicationCycleHandlerTool() {
  static MDiagnosticsLocation location(kToolClass, "~MOcmmCommunicationCycleHandlerTool");
  location.SetObject(this);
  location.LogDestruction();
}

// Takes effect with the next cycle. Until the first call, records carry a NaN radius with
// kTipStatusUnknown.
void MOcmmCommunicationCycleHandlerTool::OnTipChange(double radius, uint32_t status) {
  static MDiagnosticsLocation location(kToolClass, "OnTipChange");
  location.SetObject(this);
  location.LogTimingPoint(TraceRadius(radius), static_cast<int32_t>(status));
  m_tipRadius = radius;
  m_tipStatus = status;
}

int MOcmmCommunicationCycleHandlerTool::OnCycle(uint32_t group, const Values& values) {
  static MDiagnosticsLocation location(kToolClass, "OnCycle");
  static MCycleSamplingTool record;
  const KValue6D* value = SingleFrameOf(values);
  if (value == nullptr) return 0;

  // Only the status is set; the mount values are not written and carry no meaning in a tool
  // record.
  record.MountFrame.Status = kStatusNotCarried;
  record.ToolFrame.Status = ConvertValueStatus(static_cast<int32_t>(value->status));
  if (IsStatusCodeValid(record.ToolFrame.Status)) {
    // The server's probe axes point the other way round in x and z.
    WritePose(*value, -1.0, record.ToolFrame.Values);
  } else {
    WriteNaNPose(record.ToolFrame.Values);
  }
  record.TipRadius.Value = m_tipRadius;
  record.TipRadius.Status = m_tipStatus;

  if (group == kTriggerCycleGroup) {
    record.CycleIndex = 0;
  } else if (group == kTrackingCycleGroup && m_primary) {
    // The client sees tracking cycles only while a scan line is being measured.
    if (m_helper == nullptr || !m_helper->IsScanLineActive()) return 0;
    // Counts from 1, as 0 marks a trigger cycle. Cycles dropped between scan lines use up no
    // number, and the counter is not reset, so the next line continues where the last one ended.
    record.CycleIndex = m_trackingCounter++;
  }

  location.SetObject(this);
  location.LogTimingPoint(static_cast<int32_t>(record.CycleIndex), static_cast<int32_t>(record.ToolFrame.Status));
  // Without a sink the cycle is still numbered and traced.
  if (m_sink != nullptr) m_sink->OnCycleSamplingTool(record);
  return 0;
}

MOcmmCommunicationCycleHandlerMount::MOcmmCommunicationCycleHandlerMount(ICycleSinkSamplingTool* sink)
    : MOcmmCommunicationCycleHandler(sink, false) {
  static MDiagnosticsLocation location(kMountClass, "MOcmmCommunicationCycleHandlerMount");
  location.SetObject(this);
  location.LogConstruction();
}

MOcmmCommunicationCycleHandlerMount::~MOcmmCommunicationCycleHandlerMount() {
  static MDiagnosticsLocation location(kMountClass, "~MOcmmCommunicationCycleHandlerMount");
  location.SetObject(this);
  location.LogDestruction();
}

void MOcmmCommunicationCycleHandlerMount::OnTipChange(double radius, uint32_t status) {
  static MDiagnosticsLocation location(kMountClass, "OnTipChange");
  location.SetObject(this);
  location.LogTimingPoint(TraceRadius(radius), static_cast<int32_t>(status));
}

// Works like the tool handler without scan line filtering. A trigger cycle with timestamp 41 gets
// index 42; other groups get 0.
int MOcmmCommunicationCycleHandlerMount::OnCycle(uint32_t group, const Values& values) {
  static MDiagnosticsLocation location(kMountClass, "OnCycle");
  static MCycleSamplingTool record;
  const KValue6D* value = SingleFrameOf(values);
  if (value == nullptr) return 0;

  record.ToolFrame.Status = kStatusNotCarried;
  record.MountFrame.Status = ConvertValueStatus(static_cast<int32_t>(value->status));
  if (IsStatusCodeValid(record.MountFrame.Status)) {
    // The mount pose is taken over with its axes unchanged, unlike the probe's.
    WritePose(*value, 1.0, record.MountFrame.Values);
  } else {
    WriteNaNPose(record.MountFrame.Values);
  }
  // A scanner has no tip, so these are fixed whatever OnTipChange reported.
  record.TipRadius.Value = kNaN;
  record.TipRadius.Status = kTipStatusNoTip;
  // The scanner's trigger cycles are numbered by the server's clock, one past it.
  record.CycleIndex = group == kTriggerCycleGroup ? static_cast<uint32_t>(value->timestamp) + 1u : 0u;

  location.SetObject(this);
  location.LogTimingPoint(static_cast<int32_t>(record.CycleIndex), static_cast<int32_t>(record.MountFrame.Status));
  if (m_sink != nullptr) m_sink->OnCycleSamplingTool(record);
  return 0;
}
