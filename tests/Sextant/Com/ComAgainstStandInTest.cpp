// Sextant's driver class against the stand-in measuring server, which the driver finds
// installed and starts itself on the fixed Corvex ports: what a measuring application's
// sink and cycle consumer get from Connect to Disconnect. Runs only inside the private
// network namespace of the test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/Files/Folders.h"
#include "Platform/Registry/RegistryStore.h"
#include "Sextant/Settings/MOcmmStaticSettings.h"
#include "tests/Sextant/Com/OcmmComFixture.h"
#include "tests/support/PrivateNetwork.h"

namespace {

using test_support::RecordedEvent;
using test_support::Utf8;
using test_support::WaitUntil;

class OcmmComAgainstStandIn : public test_support::TempRootTest {
 protected:
  void SetUp() override {
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
    TempRootTest::SetUp();
    Platform::RegistryKey key;
    ASSERT_EQ(Platform::RegistryCreateKey(Platform::RegistryKey::Root(Platform::RegistryHive::LocalMachine),
                                          u"Software\\Wow6432Node\\Zelto\\Corvex", Platform::RegistryAccess::ReadWrite,
                                          key),
              0);
    ASSERT_EQ(Platform::RegistrySetString(key, u"InstallPath", Platform::Utf8ToUtf16(LOCALISER_CORVEXSERVER_PROGRAM)), 0);
    ASSERT_EQ(Platform::RegistrySetString(key, u"Version", u"7.1"), 0);
    ASSERT_EQ(Platform::RegistrySetString(key, u"BuildNumber", u"6354"), 0);
    const std::filesystem::path settingsFile(Utf8(MOcmmStaticSettings::GetCorvexSettingsFilePath()));
    std::filesystem::create_directories(settingsFile.parent_path());
    std::filesystem::copy_file(std::filesystem::path(LOCALISER_FIXTURES) / "CorvexSettings.xml", settingsFile,
                               std::filesystem::copy_options::overwrite_existing);
    // Cycles for every subscribed group, then a short click of button 2.
    const std::filesystem::path script = std::filesystem::path(Platform::DataRoot()) / "corvex.script";
    {
      FILE* file = std::fopen(script.c_str(), "w");
      ASSERT_NE(file, nullptr);
      std::fputs("cycles rate 50 pose 10 20 30 1 0 0 0 1 0 0 0 1\nafter 1500 push 1553 8\nafter 100 push 1553 9\n", file);
      std::fclose(file);
    }
    MOcmmStaticSettings settings;
    settings.CorvexCommandLineParameters += MString(Platform::Utf8ToUtf16(" --script " + script.string() + " --lifetime 120"));
    settings.WriteToFile(MOcmmStaticSettings::GetDefaultFilePath());
    RegisterSextantClasses();
  }
  void TearDown() override { RevokeSextantClasses(); }
};

TEST_F(OcmmComAgainstStandIn, ConnectRunAndDisconnectAsTheApplicationSeesIt) {
  test_support::LocaliserClientDouble client;
  {
    ComPtr<ILocaliserDriverControl> object;
    ASSERT_EQ(CoCreateInstance(kClsidOcmmDriver, nullptr, CLSCTX_ALL, ILocaliserDriverControl::kIid,
                               reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
              S_OK);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(object.As(container), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(kIidLocaliserDriverEvents, point.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<test_support::RecordingEventSink> sink;
    sink.Attach(test_support::RecordingEventSink::Make());
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);

    ASSERT_EQ(object->Connect(), S_OK) << ocmm_com_test::ErrorDescription();
    ComBstr settings(ocmm_driver_test::MeasurementSettings(false, false).Str());
    ComBstr events(ocmm_driver_test::EventSettings("Both").Str());
    ASSERT_EQ(object->Initialise(settings.Get(), events.Get(), client.TriggerProperties(), &client), S_OK);
    auto seen = [&](DISPID id) {
      for (const RecordedEvent& event : sink->Events())
        if (event.id == id) return true;
      return false;
    };
    ComPtr<ILocaliserDriverData> data;
    ASSERT_EQ(object.As(data), S_OK);
    EXPECT_TRUE(WaitUntil([&] {
      LocaliserFrameRecord tool{}, mount{};
      LocaliserValueRecord tip{};
      return data->GetLatestData(&tool, &tip, &mount, 0, nullptr, nullptr) == S_OK && tool.Values[9] == 10.0;
    })) << "poses reach the latest data";
    EXPECT_TRUE(WaitUntil([&] { return seen(kDispIdOnButtonEvent) && seen(kDispIdOnStatusMessage); }));
    ASSERT_EQ(object->Disable(), S_OK);
    ASSERT_EQ(object->Disconnect(), S_OK);
    ASSERT_EQ(point->Unadvise(cookie), S_OK);

    std::vector<int64_t> states;
    for (const RecordedEvent& event : sink->Events()) {
      if (event.id == kDispIdOnStateChange) states.push_back(event.arguments[0].number);
      EXPECT_NE(event.id, kDispIdOnError) << Utf8(MString(event.arguments[0].text));
    }
    EXPECT_EQ(states, (std::vector<int64_t>{kLocaliserIdle, kLocaliserRunning, kLocaliserIdle, kLocaliserDisconnected}));
  }
}

}  // namespace
