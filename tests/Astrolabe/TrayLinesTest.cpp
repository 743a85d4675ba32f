// Astrolabe against a tray whose pose lines go wrong: malformed lines keep their cycles
// as poses that were not seen and are logged thinned, and bad status characters end the
// run (or the initialisation that met them) with the invalid-argument error, from
// which Resume recovers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/Astrolabe/AstrolabeDriverFixture.h"
#include "tests/support/DebugLog.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Occurrences.h"
#include "tests/Tooltray/TrayClientSupport.h"

namespace {

using astrolabe_test::AstrolabeDriverFixture;
using astrolabe_test::ConsumerLog;
using astrolabe_test::kProbeActive;
using astrolabe_test::TestConsumer;
using astrolabe_test::With;
using test_support::Occurrences;
using test_support::Utf8;
using test_support::WaitUntil;

constexpr char kMalformedRecord[] = "TooltrayError: incomplete pose line: ";
constexpr uint32_t kNotSeen = 0xF00FFFFFu;

class AstrolabeTrayLines : public AstrolabeDriverFixture {
 protected:
  // The log of this test's data root; made after the driver, gone after it.
  void CaptureLog() { m_log.emplace(test_support::CapturedDebugOutput::Root::Current); }
  size_t MalformedRecords() const { return Occurrences(m_log->Text(), kMalformedRecord); }
  std::string LogText() const { return m_log->Text(); }

  // The "what" of the error with the code in the last error the clients got.
  std::string WhatOf(const std::string& code) {
    const auto errors = Errors();
    if (errors.empty()) return "<no error>";
    const MException& last = errors.back();
    for (int32_t i = 0; i < last.GetErrorCount(); ++i)
      if (Utf8(last.GetError(i)->GetCode()) == code) return Utf8(test_support::Parameter(*last.GetError(i), u"what"));
    return "<no " + code + ">";
  }

  bool WaitForState(int32_t state) {
    return WaitUntil([&] { return driver->GetState() == state; });
  }

 private:
  std::optional<test_support::CapturedDebugOutput> m_log;
};

// The tray numbers its frames from the run's start (the stream waits for the run's
// continuous mode); a pose's x carries its frame number.
double XOfFrame(uint32_t frame) { return 100.0 + 0.001 * static_cast<double>(frame % 1000); }

TEST_F(AstrolabeTrayLines, MalformedPoseLinesKeepTheirCyclesAsPosesNotSeen) {
  // Frames 3 to 5 a burst of the three malformed kinds, then good frames, then
  // malformed ones for as long as the test runs.
  MakeDriver(With(kProbeActive, {"--pose-rate 100", "--stream-after SetProbeMode( CONTINUOUS )", "--pose-at 3=nostatus",
                                 "--pose-at 4=badx", "--pose-at 5=frameonly", "--pose-at 40-100000000=short"}));
  CaptureLog();
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  const auto started = std::chrono::steady_clock::now();
  MTriggerProperties granted;
  ASSERT_EQ(Initialise(true, false, 25.0, granted, Consumer()), 0u) << LastErrorCode();

  ASSERT_TRUE(WaitUntil([&] { return log->Count() >= 40; }));
  EXPECT_EQ(MalformedRecords(), 1u) << "one record for the burst";
  EXPECT_NE(LogText().find(std::string(kMalformedRecord) + "NDI 1001 3 "), std::string::npos);
  // The lines from frame 40 on: after a second, one more record with the number left out.
  ASSERT_TRUE(WaitUntil([&] { return MalformedRecords() >= 2; }));
  ASSERT_EQ(driver->Disable(), 0u) << LastErrorCode();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LE(static_cast<double>(MalformedRecords()), 2.0 + seconds) << "at most one a second after the first";
  EXPECT_NE(LogText().find(" more left out since the last record)"), std::string::npos);
  EXPECT_EQ(Occurrences(LogText(), "left out"), MalformedRecords() - 1);

  // Every frame reached the client, in order; each one either its own pose or a pose
  // that was not seen, never a mix of two.
  const auto cycles = log->Cycles();
  ASSERT_GT(cycles.size(), 40u);
  for (size_t i = 0; i < cycles.size(); ++i) {
    const MCycleSamplingTool& cycle = cycles[i];
    SCOPED_TRACE(cycle.CycleIndex);
    ASSERT_EQ(cycle.CycleIndex, static_cast<uint32_t>(i));
    const bool malformed = (i >= 3 && i <= 5) || i >= 40;
    if (malformed) {
      EXPECT_EQ(cycle.MountFrame.Status, kNotSeen);
      for (double value : cycle.MountFrame.Values) EXPECT_TRUE(std::isnan(value));
    } else {
      EXPECT_EQ(cycle.MountFrame.Status, 0u);
      EXPECT_DOUBLE_EQ(cycle.MountFrame.Values[9], XOfFrame(cycle.CycleIndex));
      EXPECT_DOUBLE_EQ(cycle.MountFrame.Values[10], 200.0);
      EXPECT_DOUBLE_EQ(cycle.MountFrame.Values[11], 300.0);
    }
  }
  EXPECT_TRUE(Errors().empty()) << LastErrorCode();
}

TEST_F(AstrolabeTrayLines, BadStatusCharactersEndTheRunWithTheInvalidArgumentError) {
  MakeDriver(With(kProbeActive,
                  {"--pose-rate 100", "--stream-after SetProbeMode( CONTINUOUS )", "--pose-at 10=badstatus"}));
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  MTriggerProperties granted;
  ASSERT_EQ(Initialise(true, false, 25.0, granted, Consumer()), 0u) << LastErrorCode();
  ASSERT_TRUE(WaitForState(MDeviceDriver::kError));
  EXPECT_TRUE(LastErrorHas("MOptotrakAcquisitionThread.ThreadFunction:InvalidArgument")) << LastErrorCode();
  EXPECT_EQ(WhatOf("MOptotrakAcquisitionThread.ThreadFunction:InvalidArgument"), "invalid bitset<N> char");
  // The run ended as after any failure: the frames before the garbled line reached the
  // client, and the client heard of the end.
  // (Poses queued in the pass that met it are not taken any more.)
  ASSERT_TRUE(WaitUntil([&] { return log->ends.load() == 1; }));
  EXPECT_EQ(log->starts.load(), 1);
  const auto cycles = log->Cycles();
  EXPECT_LE(cycles.size(), 10u);
  for (size_t i = 0; i < cycles.size(); ++i) {
    EXPECT_EQ(cycles[i].CycleIndex, static_cast<uint32_t>(i));
    EXPECT_EQ(cycles[i].MountFrame.Status, 0u);
  }

  ASSERT_EQ(driver->Resume(), 0u) << LastErrorCode();
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kIdle);
  auto again = std::make_shared<ConsumerLog>();
  ASSERT_EQ(Initialise(true, false, 25.0, granted, std::make_unique<TestConsumer>(again)), 0u) << LastErrorCode();
  EXPECT_TRUE(WaitUntil([&] { return again->Count() >= 5; })) << "no poses after Resume";
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kReady);
}

TEST_F(AstrolabeTrayLines, BadStatusCharactersMetWhileInitialisingFailTheInitialisation) {
  // The garbled line comes with the answer to the maximum rate, which only an internally
  // clocked scanning initialisation asks for.
  MakeDriver(With(kProbeActive, {"--after GetMaxProbeRate=NDI 1001 7 1 2 3 0 0 0 0 1 0 0 0 0 0 0 2"}));
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  EXPECT_EQ(Initialise(true, false, 25.0), 4u);
  EXPECT_TRUE(LastErrorHas("MOptotrakDriver.ParseMeasurementSettings:InvalidArgument")) << LastErrorCode();
  EXPECT_EQ(WhatOf("MOptotrakDriver.ParseMeasurementSettings:InvalidArgument"), "invalid bitset<N> char");
  ASSERT_TRUE(WaitForState(MDeviceDriver::kError));
  ASSERT_EQ(driver->Resume(), 0u) << LastErrorCode();
  EXPECT_EQ(Initialise(false, false, 25.0), 0u) << LastErrorCode();
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kReady);
}

}  // namespace
