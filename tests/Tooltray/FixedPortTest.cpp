// The tray's fixed port. These tests run only inside the private network namespace
// that the test run makes (the Tooltray_netns test); elsewhere they skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tooltray/TCPCommunication/TCPCommunication.h"
#include "tests/Tooltray/StandInTray.h"

namespace {

using test_support::StandInTray;
using test_support::WaitUntil;

// Setting LOCALISER_IN_NETNS to 1 lets these tests run. The null check comes first because a
// std::string must not be built from a null pointer. After a skip in SetUp, googletest does not
// run the test body.
class FixedPort : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* inside = std::getenv("LOCALISER_IN_NETNS");
    if (inside == nullptr || std::string(inside) != "1") GTEST_SKIP() << "runs in a private network namespace";
  }
};

TEST_F(FixedPort, TheStandInListensOn6776UnlessTold) {
  // AsTold keeps the constructor from adding "--port 0", so the program chooses its own port.
  StandInTray tray({"-s", "--pose-rate", "0"}, test_support::StandInTrayProgram(), StandInTray::Port::AsTold);
  EXPECT_EQ(tray.Port(), 6776);
  CTCPCommunication connection;
  ASSERT_TRUE(connection.Open(6776, u"127.0.0.1"));
  connection.PushSend(std::make_unique<CTCPGram>(MString(u"EnableACK\r")));
  std::unique_ptr<CTCPGram> answer;
  ASSERT_TRUE(WaitUntil([&] { return (answer = connection.PopReceived()) != nullptr; }));
  EXPECT_STREQ(answer->GetText(), "NDI 9000 9000");
}

TEST_F(FixedPort, ASecondTrayCannotTakeThePort) {
  StandInTray first({"--pose-rate", "0"}, test_support::StandInTrayProgram(), StandInTray::Port::AsTold);
  // Started while the first still holds the port. The constructor also stops waiting on
  // "listen-failed", so it returns without a "listening" entry.
  StandInTray second({"--pose-rate", "0"}, test_support::StandInTrayProgram(), StandInTray::Port::AsTold);
  EXPECT_TRUE(second.HasEntry("listen-failed"));
  EXPECT_EQ(first.Port(), 6776);
}

}  // namespace
