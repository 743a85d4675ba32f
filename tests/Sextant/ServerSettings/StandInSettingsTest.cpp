// The settings handle and the hardware changes against the stand-in measuring server on
// its real ports. Runs only inside the private network namespace of the test run (the
// Sextant_netns_settings test); elsewhere it skips.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "Sextant/ServerSettings/MCorvexSettingsHandle.h"
#include "Sextant/ServerSettings/ServerSettingsMerge.h"
#include "tests/CorvexLib/Client/StandInFixture.h"
#include "tests/CorvexLib/SettingsTexts.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Files.h"

namespace server_settings_test {
namespace {

using test_support::CaughtFrom;
using test_support::ErrorCodes;
using test_support::LastCode;
using test_support::StandInServer;

// The busy-times options in the tests repeat this number as plain text ("1568:158128:2"), so the
// constant and those strings have to change together.
constexpr int kGetSettings = 1568;
constexpr int kSetSettings = 1569;

class ServerSettingsAgainstStandIn : public corvex_client_test::ClientAgainstStandIn {
 protected:
  // The stand-in serving `served`, in server state `state`, with `options` on top.
  std::unique_ptr<StandInServer> Serve(const CorvexSettings& served, int state, std::vector<std::string> options) {
    // The file has to be complete before the server starts, because its path goes to the server as
    // an option. The stream is a temporary, so it is closed at the end of the next statement. The
    // cast is there because Written does not accept a const object.
    const auto path = folder.Path() / "served.xml";
    std::ofstream(path, std::ios::binary) << settings_texts::Written(const_cast<CorvexSettings&>(served));
    options.insert(options.end(), {"--settings", path.string(), "--state", std::to_string(state)});
    auto server = std::make_unique<StandInServer>(options);
    EXPECT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
    // How a busy answer is handled depends on the server state, asked again in state 4 and failing
    // at once in state 2, so no test goes on before the client itself reports the requested state.
    EXPECT_TRUE(PumpUntil([&] { return connection.GetClient().GetServerState() == static_cast<uint32_t>(state); }));
    return server;
  }
  // Reads the settings the server stored in its own folder. This makes sense only after a set
  // command has arrived; without the file the expectation on the 0 result fails.
  static CorvexSettings Received(const StandInServer& server) {
    CorvexSettings settings;
    EXPECT_EQ(settings_texts::ReadFrom(test_support::ReadFile(server.Folder() / "received-settings.xml"), settings), 0);
    return settings;
  }
};

TEST_F(ServerSettingsAgainstStandIn, BusyServerInState4IsAskedAgainUntilItAnswers) {
  CorvexSettings served;
  served.Stylon.ScanButtonMode = 2;
  // The server answers command 1568 with 158128 twice, and the third request succeeds. That makes
  // the three get commands counted below.
  auto server = Serve(served, 4, {"--busy-times", "1568:158128:2"});
  {
    // The inner block matters: the changed settings go out when the handle is destroyed, so the
    // set command can be counted only after the closing brace.
    MCorvexSettingsHandle handle(&connection);
    EXPECT_EQ(handle.Get().Stylon.ScanButtonMode, 2);
    handle.Get().Stylon.ScanButtonMode = 1;
  }
  EXPECT_EQ(server->Received("command", kGetSettings).size(), 3u);
  ASSERT_EQ(server->Received("command", kSetSettings).size(), 1u);
  EXPECT_EQ(Received(*server).Stylon.ScanButtonMode, 1);
}

TEST_F(ServerSettingsAgainstStandIn, BusyServerInState2FailsAtOnceAndGetsNothing) {
  auto server = Serve(CorvexSettings(), 2, {"--busy-times", "1568:158128:1"});
  // The constructor itself throws, so no handle exists and no destructor runs. That is why no set
  // command may appear below.
  const MException e = CaughtFrom([&] { MCorvexSettingsHandle handle(&connection); });
  EXPECT_EQ(test_support::RootCode(e), u"VelaErrorCode.158128");
  EXPECT_EQ(LastCode(e), u"MCorvexSettingsHandle.MCorvexSettingsHandle:GetSettings");
  EXPECT_EQ(server->Received("command", kGetSettings).size(), 1u);
  EXPECT_TRUE(server->Received("command", kSetSettings).empty());
}

TEST_F(ServerSettingsAgainstStandIn, TipLostAfterTip3SendsReuseOffOnceTheServerIsFree) {
  CorvexSettings served;
  served.Stylon.AlwaysReuse = true;
  auto server = Serve(served, 2, {"--busy-times", "1568:158128:1"});
  MHardwareConfigurationApplier applier;
  CorvexSettings held = served;
  CorvexHardwareConfiguration configuration;
  // Tip 3 is applied without asking the server: the two get commands counted below belong to the
  // two attempts with tip 12. The single busy answer is therefore still unused when the tip
  // changes.
  configuration.ActiveProbeTipNumber = 3;
  EXPECT_TRUE(applier.Apply(connection, configuration, held));
  configuration.ActiveProbeTipNumber = 12;
  // The first attempt with tip 12 meets the busy answer and returns false without sending. The
  // applier has to keep the change pending, since the identical call below completes it.
  EXPECT_FALSE(applier.Apply(connection, configuration, held));
  EXPECT_TRUE(server->Received("command", kSetSettings).empty());

  EXPECT_TRUE(applier.Apply(connection, configuration, held));
  EXPECT_EQ(server->Received("command", kGetSettings).size(), 2u);
  // Apply can return before the server has logged the command, so the test polls. The assertion
  // also guards the [0] access that follows.
  ASSERT_TRUE(test_support::WaitUntil([&] { return server->Received("command", kSetSettings).size() == 1u; }));
  const std::vector<uint8_t> body = server->Received("command", kSetSettings)[0].body;
  EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + 2), (std::vector<uint8_t>{0, 0}));
  // The arrival of the command does not mean the file is written; the settings are read back only
  // once the server reports them as kept.
  ASSERT_TRUE(test_support::WaitUntil([&] { return server->Count("settings-kept") == 1; }));
  EXPECT_FALSE(Received(*server).Stylon.AlwaysReuse);
  // Tip 12 does not replace the remembered number, even after its change has been sent.
  EXPECT_EQ(applier.GetLastTipNumber(), 3);
}

}  // namespace
}  // namespace server_settings_test
