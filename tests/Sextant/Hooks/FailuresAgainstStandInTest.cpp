// Failures of a real site as the production engine meets them against the stand-in
// server: an idle pass that fails the same way on every pass, and a server error whose
// text carries no chain of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Sextant/Hooks/HooksStandInFixture.h"
#include "tests/support/Exceptions.h"

namespace hooks_test {
namespace {

using test_support::CaughtFrom;
using test_support::RootCode;

class HooksAgainstStandInFailures : public HooksAgainstStandIn {
 protected:
  void SetUp() override {
    HooksAgainstStandIn::SetUp();
    if (IsSkipped()) return;
    PlaceSeed();
  }

  // The server's codes of an exception, in order ("VelaErrorCode.<code>").
  static std::vector<std::u16string> ServerCodes(const MException& e) {
    std::vector<std::u16string> codes;
    for (int32_t i = 0; i < e.GetErrorCount(); ++i) {
      const std::u16string code = e.GetError(i)->GetCode().Str();
      if (code.rfind(u"VelaErrorCode.", 0) == 0) codes.push_back(code);
    }
    return codes;
  }
};

// The server stays busy and reports its hardware before its first state: the connect
// runs out of time holding a configuration but no settings to apply it to, and every
// idle pass after it fails for that. The failure reaches the driver once, and the
// server's settings are fetched and written once, by the move to Error.
TEST_F(HooksAgainstStandInFailures, AnIdlePassThatKeepsFailingIsReportedOnceAndErrorIsEnteredOnce) {
  bounds.readyWaitMs = 500;
  const MException e = CaughtFrom([&] {
    Connect({"--state", "3", "--device-change", std::string(LOCALISER_FIXTURES) + "/CorvexHardwareConfiguration.xml"});
  });
  EXPECT_TRUE(HasCode(e, u"MOcmmCommunication.ConnectToHardware:Timeout"));
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kError);
  // Seconds of idle passes, each failing alike.
  const uint64_t passes = Engine().GetTimedPassCount();
  ASSERT_TRUE(test_support::WaitUntil([&] { return Engine().GetTimedPassCount() >= passes + 60; }));
  const std::vector<MException> reported = driver.Benign();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(RootCode(reported[0]), u"MOcmmCommunication.HandleEvents:NoSettings");
  EXPECT_EQ(Received(1568).size(), 1u);
  EXPECT_EQ(Received(1569).size(), 1u);
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kError);
  // A Disconnect ends it; the server no longer fails anything.
  Communication().Disconnect();
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kDisconnected);
}

// The connect read the server's settings text, whose probe selection the reduced read
// refuses as designed; a refusal to the start whose text has no separator then adds
// only its own codes to a clean chain.
TEST_F(HooksAgainstStandInFailures, AServerErrorWithoutSeparatorShowsOnlyTheRequestsOwnCodes) {
  Connect({"--refuse-request", "1564", "--error-chain", "Nexnet-down"});
  MOcmmMeasurementSettings measurement;
  measurement.Scanning = false;
  measurement.Triggering = false;
  const MException e = CaughtFrom([&] { Communication().StartMeasurement(measurement, nullptr, nullptr); });
  EXPECT_EQ(ServerCodes(e), (std::vector<std::u16string>{u"VelaErrorCode.154402", u"VelaErrorCode.17001",
                                                        u"VelaErrorCode.153605", u"VelaErrorCode.153708"}));
  EXPECT_TRUE(HasCode(e, u"MOcmmCommunication.StartMeasurement:StartMeasurement"));
  EXPECT_EQ(Received(1564).size(), 1u);
}

}  // namespace
}  // namespace hooks_test
