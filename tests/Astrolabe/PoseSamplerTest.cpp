// What one acquisition run makes of the tray's poses: frames, numbering, LED states.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Astrolabe/Acquisition/MOptotrakPoseSampler.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A NaN `x` stands for a pose the tray could not measure: the other coordinates and the angles
// become NaN too, while the frame number stays valid.
CToolTrayPose Pose(int32_t frame, double x = 1.0) {
  CToolTrayPose pose;
  pose.frame = frame;
  pose.x = x;
  pose.y = 2.0;
  pose.z = 3.0;
  pose.a1 = pose.a2 = pose.a3 = 0.0;
  if (std::isnan(x)) pose.y = pose.z = pose.a1 = pose.a2 = pose.a3 = kNaN;
  return pose;
}

TEST(PoseSampler, ScanningCarriesTheScannerFrameAndTheTraysFrameNumber) {
  MOptotrakPoseSampler sampler;
  // The first argument of Begin selects scanning, the second triggering.
  sampler.Begin(true, false);
  MCycleSamplingTool sample;
  sampler.Fill(Pose(4711), 5.0, false, sample);
  EXPECT_EQ(sample.CycleIndex, 4711u);
  EXPECT_EQ(sample.MountFrame.Status, 0u);
  const double expected[12] = {-1, 0, 0, 0, 1, 0, 0, 0, -1, 1, 2, 3};
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(sample.MountFrame.Values[i], expected[i]) << i;
  // A scanning run fills MountFrame and leaves ToolFrame and TipRadius as NaN with this status; a
  // tactile run swaps the two frames, as the next test checks.
  EXPECT_EQ(sample.ToolFrame.Status, 0xF00B0000u);
  EXPECT_TRUE(std::isnan(sample.ToolFrame.Values[0]));
  EXPECT_TRUE(std::isnan(sample.TipRadius.Value));
  EXPECT_EQ(sample.TipRadius.Status, 0xF00B0000u);
}

TEST(PoseSampler, TactileCyclesCountFromTheRunsFirstQueuedFrame) {
  MOptotrakPoseSampler sampler;
  sampler.Begin(false, true);
  MCycleSamplingTool sample;
  // The first queued frame counts as cycle 1, so 1000 gives 1 and 1002 gives 3.
  for (int32_t frame : {1000, 1001, 1002}) {
    const CToolTrayPose pose = Pose(frame);
    sampler.AcceptQueued(pose);
    sampler.Fill(pose, 6.0, false, sample);
    EXPECT_EQ(sample.CycleIndex, static_cast<uint32_t>(frame - 999)) << "with a scan line";
    // Filling the same pose again without a scan line gives index 0 and leaves the count alone:
    // the next frame still gets its own number.
    sampler.Fill(pose, 6.0, true, sample);
    EXPECT_EQ(sample.CycleIndex, 0u) << "without a scan line";
  }
  // Fill was given 6.0 and the radius is 3.0, so its second argument is a diameter.
  EXPECT_EQ(sample.TipRadius.Value, 3.0);
  EXPECT_EQ(sample.TipRadius.Status, 0u);
  EXPECT_EQ(sample.ToolFrame.Status, 0u);
  EXPECT_EQ(sample.MountFrame.Status, 0xF00B0000u);

  // A new run numbers from its own first frame.
  sampler.Begin(false, true);
  // Begin has dropped the old first frame. Only 2000 is queued here, and 2001 still becomes cycle
  // 2, because the index is the distance from the first queued frame plus one, not a count of
  // accepted poses.
  sampler.AcceptQueued(Pose(2000));
  sampler.Fill(Pose(2001), 6.0, false, sample);
  EXPECT_EQ(sample.CycleIndex, 2u);
}

TEST(PoseSampler, TheSameLatestPoseIsTakenOnce) {
  MOptotrakPoseSampler sampler;
  sampler.Begin(true, false);
  EXPECT_TRUE(sampler.AcceptLatest(Pose(5)));
  // The pose is recognised by its frame number, so polling faster than the tray measures yields no
  // duplicate samples.
  EXPECT_FALSE(sampler.AcceptLatest(Pose(5)));
  EXPECT_TRUE(sampler.AcceptLatest(Pose(6)));
  // Frame 0 is the latest pose of a tray that has sent none yet.
  sampler.Begin(true, false);
  EXPECT_FALSE(sampler.AcceptLatest(Pose(0)));
}

TEST(PoseSampler, AnInvalidPoseIsNaNAndAsksForTheInvalidLeds) {
  struct Case {
    bool triggering;
    double x;
    int32_t led;
  };
  // Triggering raises the state by three and an invalid pose by two: 1 and 3 without triggering, 4
  // and 6 with it.
  for (const Case& c : {Case{false, 1.0, 1}, Case{false, kNaN, 3}, Case{true, 1.0, 4}, Case{true, kNaN, 6}}) {
    MOptotrakPoseSampler sampler;
    sampler.Begin(true, c.triggering);
    EXPECT_EQ(sampler.LedState(Pose(1, c.x)), c.led);
  }
  MOptotrakPoseSampler sampler;
  sampler.Begin(true, false);
  MCycleSamplingTool sample;
  sampler.Fill(Pose(9, kNaN), 0.0, false, sample);
  EXPECT_EQ(sample.MountFrame.Status, 0xF00FFFFFu);
  for (double value : sample.MountFrame.Values) EXPECT_TRUE(std::isnan(value));
}

}  // namespace
