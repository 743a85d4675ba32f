// The status mapping, the method guard and the latest-data copy.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "LocaliserShell/LatestDataCopy.h"
#include "LocaliserShell/MethodGuard.h"
#include "LocaliserShell/StatusMapping.h"
#include "tests/LocaliserShell/TestIdentity.h"
#include "tests/support/Exceptions.h"
#include "tests/support/MachineFault.h"

namespace {

using test_support::CaughtFrom;
using test_support::LastCode;
using test_support::LastParameter;

TEST(StatusMapping, DriverStatusesAndTheirResults) {
  struct Row {
    uint32_t status;
    HRESULT expected;
  };
  // Each failure is 0x80040300 plus the driver's status, so status 3 gives 0x80040303.
  const Row kRows[] = {{0, S_OK},
                       {1, MakeHResult(0x80040301u)},
                       {2, MakeHResult(0x80040302u)},
                       {3, MakeHResult(0x80040303u)},
                       {4, MakeHResult(0x80040304u)}};
  DriverStatusMapping mapping(shell_test::kIdentity);
  for (const Row& row : kRows) EXPECT_EQ(mapping.Convert(row.status, this), row.expected) << row.status;
}

TEST(StatusMapping, AnyOtherStatusRaisesUnexpectedStatus) {
  DriverStatusMapping mapping(shell_test::kIdentity);
  // 5 is the first status past the table. The other two would be negative as signed numbers, and
  // the raised parameter must still show them unsigned, 0xFFFFFFFF as 4294967295.
  for (uint32_t status : {5u, 0x80000000u, 0xFFFFFFFFu}) {
    const MException e = CaughtFrom([&] { mapping.Convert(status, this); });
    // The class part of the code comes from the identity the mapping was built with.
    EXPECT_EQ(LastCode(e), u"CCoMTestDriver.ConvertStatus:UnexpectedStatus");
    EXPECT_EQ(LastParameter(e, u"status"), MString(std::to_string(status)));
  }
}

// Counts what reaches it; may be called from the signal handler, so it only writes.
class CountingCrashHandler : public ICrashHandler {
 public:
  // A null crash record is accepted and leaves signal 0 and a null address.
  void OnUnhandledException(const Platform::CrashInfo* crash) override {
    ++calls;
    lastSignal = crash != nullptr ? crash->signal : 0;
    lastAddress = crash != nullptr ? crash->address : nullptr;
    // The text goes out through write, which is allowed in a signal handler, unlike the buffered
    // streams. The length leaves out the closing zero. The death test below looks for these words.
    static const char kText[] = "crash handler ran\n";
    (void)!write(2, kText, sizeof kText - 1);
  }
  int calls = 0;
  int lastSignal = 0;
  // Starts as a non-null value that is never followed, so a null found later proves that the
  // handler set it.
  const void* lastAddress = reinterpret_cast<const void*>(1);
};

// A failure code that is returned normally is an answer like any other; only what escapes the body
// concerns the handler.
TEST(MethodGuard, AnswersWhatTheBodyAnswersWithoutTellingTheHandler) {
  CountingCrashHandler handler;
  EXPECT_EQ(GuardComMethod(&handler, [] { return MakeHResult(0x80040302u); }), MakeHResult(0x80040302u));
  EXPECT_EQ(GuardComMethod(&handler, [] { return S_FALSE; }), S_FALSE);
  EXPECT_EQ(handler.calls, 0);
}

// A standard exception, the library's own and a plain int cover the kinds a body can throw. Each
// one reaches the handler as a SIGABRT record without an address.
TEST(MethodGuard, EscapedExceptionsReachTheCrashHandlerThenServerFault) {
  CountingCrashHandler handler;
  EXPECT_EQ(GuardComMethod(&handler, []() -> HRESULT { throw std::runtime_error("escaped"); }), RPC_E_SERVERFAULT);
  EXPECT_EQ(GuardComMethod(&handler, []() -> HRESULT { throw MException(MError(MError::MakeCode("X", "Y", u"Z"))); }), RPC_E_SERVERFAULT);
  EXPECT_EQ(GuardComMethod(&handler, []() -> HRESULT { throw 42; }), RPC_E_SERVERFAULT);
  EXPECT_EQ(handler.calls, 3);
  EXPECT_EQ(handler.lastSignal, SIGABRT);
  EXPECT_EQ(handler.lastAddress, nullptr);
  // Without a handler the method still answers.
  EXPECT_EQ(GuardComMethod(nullptr, []() -> HRESULT { throw std::runtime_error("escaped"); }), RPC_E_SERVERFAULT);
}

// The guard has to restore the callback on both ways out, so one body returns and the other throws
// before the callback is read back.
TEST(MethodGuard, PutsBackTheThreadsOwnCrashCallback) {
  static int ownContext = 0;
  const Platform::CrashCallback own = [](const Platform::CrashInfo&, void*) {};
  ASSERT_EQ(Platform::SetThreadCrashCallback(own, &ownContext), 0);
  CountingCrashHandler handler;
  (void)GuardComMethod(&handler, [] { return S_OK; });
  (void)GuardComMethod(&handler, []() -> HRESULT { throw 1; });
  Platform::CrashCallback callback = nullptr;
  void* context = nullptr;
  Platform::GetThreadCrashCallback(callback, context);
  EXPECT_EQ(callback, own);
  EXPECT_EQ(context, &ownContext);
  // The callback belongs to the thread and would otherwise stay in place for later tests.
  Platform::ClearThreadCrashCallback();
}

TEST(MethodGuardDeathTest, MachineFaultReachesTheCrashHandlerAndTheProcessDiesByItsSignal) {
  // In this style the child process runs the test binary afresh instead of going on from a bare
  // fork, which matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CountingCrashHandler handler;
        (void)GuardComMethod(&handler, [] {
          // The fault ends the child here; the return after it only gives the lambda its result
          // type.
          test_support::WriteToBadAddress();
          return S_OK;
        });
      },
      testing::KilledBySignal(SIGSEGV), "crash handler ran");
}

// ---- latest data ----

MCycleSamplingTool Sample() {
  // Every field gets a value of its own, so a mix-up shows: the tool frame holds 0.5 to 11.5, the
  // mount frame 100 to 111, and the statuses are 1, 2, 3 and 20 to 26.
  MCycleSamplingTool sample;
  sample.CycleIndex = 77;
  for (int i = 0; i < 12; ++i) {
    sample.ToolFrame.Values[i] = i + 0.5;
    sample.MountFrame.Values[i] = 100 + i;
  }
  sample.ToolFrame.Status = 1;
  sample.MountFrame.Status = 2;
  sample.TipRadius = {1.5, 3};
  for (int i = 0; i < 7; ++i) sample.AdditionalValues[i] = {10.0 * i, static_cast<uint32_t>(20 + i)};
  return sample;
}

// Fills the records with 0xAB bytes, padding included, so that any write to them can be found by
// comparing bytes.
struct LatestDataOutputs {
  LatestDataOutputs() {
    std::memset(&latest1, 0xAB, sizeof latest1);
    std::memset(&value, 0xAB, sizeof value);
    std::memset(&latest2, 0xAB, sizeof latest2);
    std::memset(extras, 0xAB, sizeof extras);
  }
  LocaliserFrameRecord latest1;
  LocaliserValueRecord value;
  LocaliserFrameRecord latest2;
  uint32_t count = 12345;
  // One entry more than the largest capacity used in these tests, which is 9, to catch a write
  // past the end.
  LocaliserValueRecord extras[10];
  // Compares with a newly filled set. The count is left out, because a call may set it and still
  // leave the records alone.
  bool RecordsUntouched() const {
    LatestDataOutputs fresh;
    return std::memcmp(&latest1, &fresh.latest1, sizeof latest1) == 0 &&
           std::memcmp(&value, &fresh.value, sizeof value) == 0 &&
           std::memcmp(&latest2, &fresh.latest2, sizeof latest2) == 0 &&
           std::memcmp(extras, fresh.extras, sizeof extras) == 0;
  }
};

// Each call lacks one required output. The count and the extras are required only with a capacity
// above 0, so the last two calls pass 9. The count must stay as it was, too.
TEST(LatestDataCopy, NullRequiredOutputsAreInvalidArguments) {
  const MCycleSamplingTool sample = Sample();
  LatestDataOutputs out;
  EXPECT_EQ(CopyLatestData(sample, nullptr, &out.value, &out.latest2, 0, nullptr, nullptr), DRIVER_E_INVALIDARG);
  EXPECT_EQ(CopyLatestData(sample, &out.latest1, nullptr, &out.latest2, 0, nullptr, nullptr), DRIVER_E_INVALIDARG);
  EXPECT_EQ(CopyLatestData(sample, &out.latest1, &out.value, nullptr, 0, nullptr, nullptr), DRIVER_E_INVALIDARG);
  EXPECT_EQ(CopyLatestData(sample, &out.latest1, &out.value, &out.latest2, 9, nullptr, out.extras), DRIVER_E_INVALIDARG);
  EXPECT_EQ(CopyLatestData(sample, &out.latest1, &out.value, &out.latest2, 9, &out.count, nullptr), DRIVER_E_INVALIDARG);
  EXPECT_EQ(out.count, 12345u);
  EXPECT_TRUE(out.RecordsUntouched());
}

TEST(LatestDataCopy, CapacityZeroFillsTheThreeRecordsOnly) {
  const MCycleSamplingTool sample = Sample();
  LatestDataOutputs out;
  // With capacity 0 both the count and the extras may be null.
  ASSERT_EQ(CopyLatestData(sample, &out.latest1, &out.value, &out.latest2, 0, nullptr, nullptr), S_OK);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(out.latest1.Values[i], i + 0.5);
    EXPECT_EQ(out.latest2.Values[i], 100 + i);
  }
  EXPECT_EQ(out.latest1.Status, 1u);
  EXPECT_EQ(out.latest2.Status, 2u);
  // The padding held 0xABABABAB before the call, so 0 means that it was written and not skipped.
  EXPECT_EQ(out.latest1.Padding, 0u);
  EXPECT_EQ(out.value.Value, 1.5);
  EXPECT_EQ(out.value.Status, 3u);
  EXPECT_EQ(out.value.Padding, 0u);
}

TEST(LatestDataCopy, CapacityBelowSevenSetsTheCountAndTouchesNothingElse) {
  const MCycleSamplingTool sample = Sample();
  LatestDataOutputs out;
  // Room for 5 of 7 entries is refused as a whole rather than filled in part; the count tells the
  // caller how much room is needed.
  EXPECT_EQ(CopyLatestData(sample, &out.latest1, &out.value, &out.latest2, 5, &out.count, out.extras),
            DRIVER_E_INVALIDARG);
  EXPECT_EQ(out.count, 7u);
  EXPECT_TRUE(out.RecordsUntouched());
}

TEST(LatestDataCopy, EntriesBeyondSevenAreNotCarried) {
  const MCycleSamplingTool sample = Sample();
  LatestDataOutputs out;
  ASSERT_EQ(CopyLatestData(sample, &out.latest1, &out.value, &out.latest2, 9, &out.count, out.extras), S_OK);
  EXPECT_EQ(out.count, 7u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(out.extras[i].Value, 10.0 * i);
    EXPECT_EQ(out.extras[i].Status, static_cast<uint32_t>(20 + i));
  }
  // The capacity of 9 leaves entries 7 and 8 without data. They are marked with NaN and a status
  // of their own instead of keeping old bytes.
  for (int i = 7; i < 9; ++i) {
    EXPECT_TRUE(std::isnan(out.extras[i].Value));
    EXPECT_EQ(out.extras[i].Status, 0xF00B0000u);
  }
  LatestDataOutputs fresh;
  EXPECT_EQ(std::memcmp(&out.extras[9], &fresh.extras[9], sizeof out.extras[9]), 0) << "written past the capacity";
}

// A default sample has no measurement, yet the copy succeeds, and a capacity of exactly 7 is
// enough. NaN never equals itself, hence isnan.
TEST(LatestDataCopy, NeverMeasuredSampleDeliversNaN) {
  const MCycleSamplingTool sample;
  LatestDataOutputs out;
  ASSERT_EQ(CopyLatestData(sample, &out.latest1, &out.value, &out.latest2, 7, &out.count, out.extras), S_OK);
  EXPECT_TRUE(std::isnan(out.latest1.Values[0]));
  EXPECT_TRUE(std::isnan(out.value.Value));
  EXPECT_TRUE(std::isnan(out.extras[6].Value));
  EXPECT_EQ(out.latest2.Status, kStatusNeverMeasured);
}

}  // namespace
