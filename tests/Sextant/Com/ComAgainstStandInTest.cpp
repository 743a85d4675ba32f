// Sextant's driver class, created by ProgID, with its production engine against the
// stand-in measuring server, which the driver finds installed and starts itself on the
// fixed Corvex ports: what a measuring application's sink, cycle consumer and latest
// data get from Connect to Disconnect, all from a data root whose path holds a blank
// and a non-ASCII character. The test registers nothing of the libraries
// itself: the class must see to what its objects need. Runs only inside the private
// network namespace of the test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Platform/Com/ComClassTable.h"
#include "Platform/Files/Folders.h"
#include "Sextant/Com/CSextantModule.h"
#include "Sextant/Com/OcmmComInterfaces.h"
#include "tests/Sextant/Driver/OcmmDriverFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Files.h"
#include "tests/support/LocaliserClientDouble.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/RecordFile.h"
#include "tests/support/RecordingEventSink.h"
#include "tests/support/SeedSettings.h"
#include "tests/support/SextantSetup.h"
#include "tests/support/TempRoot.h"
#include "tests/support/Utf8.h"

namespace {

using test_support::RecordedEvent;
using test_support::Utf8;
using test_support::WaitUntil;

// The data root's path holds a blank and a non-ASCII character, as a user's may.
class OcmmComAgainstStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
    ASSERT_TRUE(m_root.Made());
    ASSERT_TRUE(test_support::PlaceCorvexSettings(test_support::SeedCorvexSettingsPath()));
    // Cycles at a pose of its own for every subscribed group; with the Stylon probe of
    // the configuration, a short click of server button 0 is the client's button 1.
    const std::filesystem::path script = std::filesystem::path(Platform::DataRoot()) / "corvex.script";
    std::ofstream(script) << "cycles rate 50 pose 10 20 30 1 0 0 0 1 0 0 0 1\n"
                             "after 1500 push 1553 0\n"
                             "after 100 push 1553 1\n";
    const std::string fixtures = LOCALISER_FIXTURES;
    ASSERT_TRUE(test_support::InstallCorvexStandIn(
        LOCALISER_CORVEXSERVER_PROGRAM,
        {"--script", script.string(), "--lifetime", "60", "--settings", fixtures + "/CorvexSettings.full.xml",
         "--device-change", fixtures + "/CorvexHardwareConfiguration.xml"}));
    test_support::StandInStaticSettings(5000).WriteToFile(MOcmmStaticSettings::GetDefaultFilePath());
    RegisterSextantClasses();
  }
  void TearDown() override {
    if (object) {
      (void)object->Disable();
      (void)object->Disconnect();
      object.Reset();
    }
    RevokeSextantClasses();
  }

  std::vector<int64_t> States() {
    std::vector<int64_t> states;
    for (const RecordedEvent& event : sink->Events())
      if (event.id == kDispIdOnStateChange) states.push_back(event.arguments[0].number);
    return states;
  }
  bool Seen(DISPID id) {
    for (const RecordedEvent& event : sink->Events())
      if (event.id == id) return true;
    return false;
  }
  std::string Errors() {
    std::string errors;
    for (const RecordedEvent& event : sink->Events())
      if (event.id == kDispIdOnError)
        errors += Utf8(MString(event.arguments[0].text)) + " " + Utf8(MString(event.arguments[1].text)) + "\n";
    return errors;
  }

  test_support::TempRoot m_root{"sextant end to end \xC3\xA9t\xC3\xA9"};
  // The application's localiser outlives the object, whose runs call into it.
  test_support::LocaliserClientDouble client;
  ComPtr<test_support::RecordingEventSink> sink;
  ComPtr<ILocaliserDriverControl> object;
};

TEST_F(OcmmComAgainstStandIn, ConnectRunAndDisconnectAsTheApplicationSeesIt) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"Zelto.Localiser.Ocmm.Driver.1", clsid), S_OK);
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ILocaliserDriverControl::kIid,
                             reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
            S_OK);
  const test_support::AdvisedSink advised = test_support::AdviseRecordingSink(object);
  ASSERT_TRUE(advised.Advised());
  sink = advised.sink;

  ASSERT_EQ(object->Connect(), S_OK) << Errors();
  EXPECT_EQ(States(), (std::vector<int64_t>{kLocaliserIdle}));

  ComBstr settings(ocmm_driver_test::MeasurementSettings(false, false).Str());
  ComBstr events(ocmm_driver_test::EventSettings("Both").Str());
  ASSERT_EQ(object->Initialise(settings.Get(), events.Get(), client.TriggerProperties(), &client), S_OK) << Errors();
  EXPECT_EQ(States(), (std::vector<int64_t>{kLocaliserIdle, kLocaliserRunning}));

  ComPtr<ILocaliserDriverData> data;
  ASSERT_EQ(object.As(data), S_OK);
  EXPECT_TRUE(WaitUntil([&] {
    LocaliserFrameRecord tool{}, mount{};
    LocaliserValueRecord tip{};
    return data->GetLatestData(&tool, &tip, &mount, 0, nullptr, nullptr) == S_OK && tool.Status == 0u &&
           tool.Values[9] == 10.0;
  })) << "poses reach the latest data";
  EXPECT_TRUE(WaitUntil([&] { return client.Cycles() >= 5; })) << "poses reach the cycle consumer";
  EXPECT_TRUE(WaitUntil([&] { return Seen(kDispIdOnButtonEvent); })) << "buttons reach the sink";
  EXPECT_TRUE(WaitUntil([&] { return Seen(kDispIdOnStatusMessage); })) << "heartbeats reach the sink";

  ASSERT_EQ(object->Disable(), S_OK) << Errors();
  ASSERT_EQ(object->Disconnect(), S_OK) << Errors();
  EXPECT_EQ(advised.point->Unadvise(advised.cookie), S_OK);
  EXPECT_EQ(States(), (std::vector<int64_t>{kLocaliserIdle, kLocaliserRunning, kLocaliserIdle, kLocaliserDisconnected}));
  EXPECT_EQ(Errors(), "");

  // The object made in the application's process kept the module's log, where the
  // server program would: a time-stamped file in the data root's logs folder.
  std::vector<std::string> logs;
  const std::regex name(R"(Sextant_\d{8}_\d{6}\.log)");
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(Platform::LogsFolder("Zelto"), error))
    if (std::regex_match(entry.path().filename().string(), name)) logs.push_back(entry.path().string());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(test_support::ReadFile(logs[0]).rfind("*** Module Sextant started on ", 0), 0u);
}

}  // namespace
