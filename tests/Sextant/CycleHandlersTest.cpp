// Server cycles turned into sampled tool records: the status words, the two handlers'
// poses and statuses, the numbering of trigger and tracking cycles, and what is dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "ObjectLib/Values/KValue.h"
#include "Sextant/Cycles/MOcmmCommunicationCycleHandler.h"

namespace {

using Values = CorvexCycleHandler::Values;

// Copies every delivered record, because the tool handlers hand out one shared record that the
// next cycle overwrites; a sink that kept only the pointer would see later data. The addresses are
// kept solely to compare identity, not to be read through.
struct RecordingSink : ICycleSinkSamplingTool {
  void OnCycleSamplingTool(const MCycleSamplingTool& cycle) override {
    records.push_back(cycle);
    addresses.push_back(&cycle);
  }
  std::vector<MCycleSamplingTool> records;
  std::vector<const MCycleSamplingTool*> addresses;
};

struct ScanLineHelper : IMeasurementEventHelper {
  void InitializeTactileMeasurement(bool, IMeasurementEventConsumer*) override {}
  bool IsTactileMeasurement() override { return true; }
  bool IsScanLineActive() override { return scanLineActive; }
  uint32_t IncrementCycleIndex() override { return 0; }
  uint32_t GetCycleIndex() override { return 0; }
  uint32_t& GetGrouping() override { return grouping; }
  bool scanLineActive = false;
  uint32_t grouping = 2;
};

// Builds a cycle holding a single six-degree value with the given raw status. The frame is left as
// constructed, which the handler tests rely on being the identity.
Values OneFrame(uint32_t status, int32_t timestamp = 0) {
  auto value = std::make_unique<KValue6D>();
  value->status = status;
  value->timestamp = timestamp;
  Values values;
  values.push_back(std::move(value));
  return values;
}

// A frame whose twelve upper entries are all distinct, so that each lands visibly.
Values NumberedFrame() {
  Values values = OneFrame(0);
  // The cast is valid because OneFrame has just put a KValue6D there. Entry (r, c) becomes 10 * (r
  // + 1) + c, so row 1, column 2 holds 22: the tens digit names the row and the units digit the
  // column.
  Frame& m = static_cast<KValue6D&>(*values.front()).frame;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m(r, c) = 10.0 * (r + 1) + c;
  return values;
}

// Plain equality takes 0.0 and -0.0 as equal and NaN as unequal to itself. Here the signs must
// agree as well, so a negated zero is told apart from an untouched one, and two NaNs match if
// their signs do.
bool SameBits(double a, double b) { return std::signbit(a) == std::signbit(b) && (a == b || (std::isnan(a) && std::isnan(b))); }

// Reads twelve entries from expected without checking its size, so a caller must pass at least
// that many.
void ExpectPose(const double (&actual)[12], const std::vector<double>& expected) {
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(SameBits(actual[i], expected[i])) << "entry " << i << ": " << actual[i];
}

void ExpectNaNPose(const double (&actual)[12]) {
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(std::isnan(actual[i])) << "entry " << i;
}

TEST(ValueStatus, BecomesTheStatusWordOfItsBand) {
  // Apart from 0 and values from 32768 up, the word is a band prefix with the low 16 bits of the
  // value shifted left by four: 50 is 0x32, giving 0x80100000 + 0x320. The bands do not simply
  // rise with the value, as 40 shares the prefix of 5 and 10 while 11 already has that of 50 and
  // 100. From 32768 on the word is fixed and no longer carries the value. -1 contributes 0xFFFF,
  // hence 0x101FFFF0.
  const struct {
    int32_t value;
    uint32_t word;
  } kRows[] = {
      {0, 0},
      {5, 0x10100050u},
      {10, 0x101000A0u},
      {40, 0x10100280u},
      {11, 0x801000B0u},
      {50, 0x80100320u},
      {100, 0x80100640u},
      {101, 0xF0100650u},
      {200, 0xF0100C80u},
      {32767, 0xF017FFF0u},
      {32768, 0xF00FFFFFu},
      {40000, 0xF00FFFFFu},
      // Negative values count as small ones, as the server never sends them.
      {-1, 0x101FFFF0u},
  };
  for (const auto& row : kRows) EXPECT_EQ(ConvertValueStatus(row.value), row.word) << row.value;
}

class ToolHandler : public ::testing::Test {
 protected:
  // The sink and the helper are declared before the handlers that receive their addresses, so they
  // are constructed first and destroyed last. Both handlers report to the same sink, so a test
  // tells their records apart by order alone.
  RecordingSink sink;
  ScanLineHelper helper;
  MOcmmCommunicationCycleHandlerTool primary{&sink, true, &helper};
  MOcmmCommunicationCycleHandlerTool secondary{&sink, false, &helper};
};

TEST_F(ToolHandler, IdentityFrameTurnsXAndZAxesAndCarriesNoMount) {
  primary.OnCycle(kTriggerCycleGroup, OneFrame(0));
  ASSERT_EQ(sink.records.size(), 1u);
  const MCycleSamplingTool& r = sink.records[0];
  // The first and third groups of three are negated, which also turns their zeros into -0.0; the
  // second group and the position keep positive zeros. Flipping two axes together keeps the
  // rotation right-handed.
  ExpectPose(r.ToolFrame.Values, {-1, -0.0, -0.0, 0, 1, 0, -0.0, -0.0, -1, 0, 0, 0});
  EXPECT_EQ(r.ToolFrame.Status, 0u);
  // A tool record marks its unused mount frame with this word, and a mount record marks its unused
  // tool frame with the same one.
  EXPECT_EQ(r.MountFrame.Status, 0xF00B0000u);
  EXPECT_EQ(r.CycleIndex, 0u);
  // Before the first tip report.
  EXPECT_TRUE(std::isnan(r.TipRadius.Value));
  EXPECT_EQ(r.TipRadius.Status, 0xF0208800u);
}

TEST_F(ToolHandler, PoseIsTakenColumnByColumn) {
  primary.OnCycle(kTriggerCycleGroup, NumberedFrame());
  ASSERT_EQ(sink.records.size(), 1u);
  // Each group of three is one column of the frame: column 0 (10, 20, 30) negated, column 1
  // unchanged, column 2 negated, then column 3, the position, unchanged. A row-wise read would
  // start with -10, -11, -12 instead.
  ExpectPose(sink.records[0].ToolFrame.Values, {-10, -20, -30, 11, 21, 31, -12, -22, -32, 13, 23, 33});
}

TEST_F(ToolHandler, InvalidStatusGivesANaNPose) {
  // 200 lies in the 0xF band. The cycle is still delivered, with every pose entry NaN and the
  // converted word as its status, so the client learns of the failure rather than missing a cycle.
  primary.OnCycle(kTriggerCycleGroup, OneFrame(200));
  ASSERT_EQ(sink.records.size(), 1u);
  ExpectNaNPose(sink.records[0].ToolFrame.Values);
  EXPECT_EQ(sink.records[0].ToolFrame.Status, 0xF0100C80u);
}

TEST_F(ToolHandler, TipComesFromTheLastTipChange) {
  // The tip report produces no record of its own; its radius and status are held until the next
  // cycle carries them.
  primary.OnTipChange(1.5, 0);
  primary.OnCycle(kTriggerCycleGroup, OneFrame(0));
  ASSERT_EQ(sink.records.size(), 1u);
  EXPECT_EQ(sink.records[0].TipRadius.Value, 1.5);
  EXPECT_EQ(sink.records[0].TipRadius.Status, 0u);
}

TEST_F(ToolHandler, TrackingCyclesReachTheClientOnlyDuringAScanLineNumberedFromOne) {
  // This cycle is dropped and not counted either, since the first one delivered during the scan
  // line below gets index 1.
  primary.OnCycle(kTrackingCycleGroup, OneFrame(0));
  EXPECT_TRUE(sink.records.empty());
  helper.scanLineActive = true;
  for (int i = 0; i < 3; ++i) primary.OnCycle(kTrackingCycleGroup, OneFrame(0));
  ASSERT_EQ(sink.records.size(), 3u);
  EXPECT_EQ(sink.records[0].CycleIndex, 1u);
  EXPECT_EQ(sink.records[1].CycleIndex, 2u);
  EXPECT_EQ(sink.records[2].CycleIndex, 3u);
  // A trigger cycle in between does not disturb the count.
  primary.OnCycle(kTriggerCycleGroup, OneFrame(0));
  primary.OnCycle(kTrackingCycleGroup, OneFrame(0));
  EXPECT_EQ(sink.records.back().CycleIndex, 4u);
}

// The secondary handler neither looks at the scan line nor counts: its second cycle arrives after
// the scan line has ended, and both of its records still carry the 1 that the primary wrote.
TEST_F(ToolHandler, SecondaryHandlerPassesEveryTrackingCycleKeepingTheIndex) {
  helper.scanLineActive = true;
  primary.OnCycle(kTrackingCycleGroup, OneFrame(0));  // index 1 in the shared record
  secondary.OnCycle(kTrackingCycleGroup, OneFrame(0));
  helper.scanLineActive = false;
  secondary.OnCycle(kTrackingCycleGroup, OneFrame(0));
  ASSERT_EQ(sink.records.size(), 3u);
  EXPECT_EQ(sink.records[1].CycleIndex, 1u);
  EXPECT_EQ(sink.records[2].CycleIndex, 1u);
}

TEST_F(ToolHandler, AllToolHandlersShareOneRecord) {
  primary.OnCycle(kTriggerCycleGroup, OneFrame(0));
  secondary.OnCycle(kTriggerCycleGroup, OneFrame(0));
  RecordingSink other;
  // Built separately and given another sink, yet it delivers the same record object. The record
  // therefore belongs to no single handler, and a change made through one is visible through the
  // others.
  MOcmmCommunicationCycleHandlerTool third(&other, false, &helper);
  third.OnCycle(kTriggerCycleGroup, OneFrame(0));
  ASSERT_EQ(sink.addresses.size(), 2u);
  ASSERT_EQ(other.addresses.size(), 1u);
  EXPECT_EQ(sink.addresses[0], sink.addresses[1]);
  EXPECT_EQ(sink.addresses[0], other.addresses[0]);
}

TEST(MountHandler, IdentityFrameIsTakenAsItIsWithoutTool) {
  RecordingSink sink;
  MOcmmCommunicationCycleHandlerMount mount(&sink);
  // The report is ignored: the record below still has a NaN radius with its own status word, not
  // 2.0 and 0.
  mount.OnTipChange(2.0, 0);  // the scanner has no tip
  mount.OnCycle(kTriggerCycleGroup, OneFrame(0, 7));
  ASSERT_EQ(sink.records.size(), 1u);
  const MCycleSamplingTool& r = sink.records[0];
  ExpectPose(r.MountFrame.Values, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  EXPECT_EQ(r.MountFrame.Status, 0u);
  EXPECT_EQ(r.ToolFrame.Status, 0xF00B0000u);
  EXPECT_TRUE(std::isnan(r.TipRadius.Value));
  EXPECT_EQ(r.TipRadius.Status, 0xF0208400u);
  EXPECT_FALSE(mount.IsPrimary());
}

TEST(MountHandler, PoseColumnsAndInvalidStatus) {
  RecordingSink sink;
  MOcmmCommunicationCycleHandlerMount mount(&sink);
  mount.OnCycle(kTriggerCycleGroup, NumberedFrame());
  mount.OnCycle(kTriggerCycleGroup, OneFrame(40000));
  ASSERT_EQ(sink.records.size(), 2u);
  // The same columns as for the tool, but without any sign change.
  ExpectPose(sink.records[0].MountFrame.Values, {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33});
  ExpectNaNPose(sink.records[1].MountFrame.Values);
  EXPECT_EQ(sink.records[1].MountFrame.Status, 0xF00FFFFFu);
}

// Only the trigger group uses the timestamp: 41 gives 42, while the tracking group and group 1
// give 0 for the same timestamp. The sum is unsigned, so -1 wraps to 0 rather than overflowing.
TEST(MountHandler, TriggerCyclesAreNumberedOnePastTheTimestamp) {
  const struct {
    uint32_t group;
    int32_t timestamp;
    uint32_t index;
  } kRows[] = {
      {kTriggerCycleGroup, 41, 42},
      {kTriggerCycleGroup, -1, 0},  // 0xFFFFFFFF wraps
      {kTrackingCycleGroup, 41, 0},
      {1, 41, 0},
  };
  RecordingSink sink;
  MOcmmCommunicationCycleHandlerMount mount(&sink);
  for (const auto& row : kRows) {
    mount.OnCycle(row.group, OneFrame(0, row.timestamp));
    // Stops the test before back() would be called on an empty vector, which is undefined.
    ASSERT_FALSE(sink.records.empty());
    EXPECT_EQ(sink.records.back().CycleIndex, row.index) << row.group << " " << row.timestamp;
  }
}

// Sends trigger cycles only, because the primary tool handler drops tracking cycles outside a scan
// line anyway and the test would then pass for the wrong reason.
TEST(CycleHandlers, DropCyclesWithoutExactlyOneFrame) {
  RecordingSink sink;
  ScanLineHelper helper;
  MOcmmCommunicationCycleHandlerTool tool(&sink, true, &helper);
  MOcmmCommunicationCycleHandlerMount mount(&sink);
  std::vector<Values> cycles;
  cycles.emplace_back();  // no value
  cycles.push_back(OneFrame(0));
  cycles.back().push_back(std::make_unique<KValue6D>());  // two values
  cycles.emplace_back();
  cycles.back().push_back(std::make_unique<KValue3D>());  // a point
  cycles.emplace_back();
  // The count is right here, so a handler has to test the pointer before asking for the value's
  // type.
  cycles.back().push_back(nullptr);  // a record without value
  // Taken by reference because the values are held by unique_ptr and cannot be copied.
  for (const Values& values : cycles) {
    tool.OnCycle(kTriggerCycleGroup, values);
    mount.OnCycle(kTriggerCycleGroup, values);
  }
  EXPECT_TRUE(sink.records.empty());
}

TEST(CycleHandlers, GroupsAreTakenOnce) {
  RecordingSink sink;
  MOcmmCommunicationCycleHandlerMount mount(&sink);
  mount.AddGroup(0);
  mount.AddGroup(2);
  // Taking returns the groups in the order they were added and empties the list, so a second take
  // yields nothing.
  EXPECT_EQ(mount.TakeGroups(), (std::vector<uint32_t>{0, 2}));
  EXPECT_TRUE(mount.TakeGroups().empty());
}

}  // namespace
