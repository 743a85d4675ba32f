// Astrolabe's whole cycle as a measuring application drives it: the driver-control
// operations with a recording event sender and a cycle consumer, the stand-in tray
// started by the driver itself. Connect, the preview, an internally and an externally
// clocked run, buttons, Disable, the tray lost in the middle of a run, Resume and
// Disconnect. And the driver object a measuring application makes in its own process,
// which keeps the module's log under the data root's logs folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "Astrolabe/Com/CAstrolabeModule.h"
#include "Astrolabe/Com/OptotrakComInterfaces.h"
#include "Platform/Com/ComClassTable.h"
#include "Platform/Files/Folders.h"
#include "Platform/Registry/RegistryStore.h"
#include "tests/Astrolabe/AstrolabeDriverFixture.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Files.h"

namespace {

using astrolabe_test::AstrolabeDriverFixture;
using astrolabe_test::ConsumerLog;
using astrolabe_test::TestConsumer;
using test_support::ButtonHandlerDouble;
using test_support::WaitUntil;

class AstrolabeEndToEnd : public AstrolabeDriverFixture {
 protected:
  std::unique_ptr<ICycleConsumer> ConsumerFor(const std::shared_ptr<ConsumerLog>& runLog) {
    return std::make_unique<TestConsumer>(runLog);
  }
};

TEST_F(AstrolabeEndToEnd, AWholeCycle) {
  MakeDriver({"--on-connect NDI 7002 (Multi-Sided Probe)", "--on-connect NDI 7003 Multi-Sided Probe",
              "--pose-rate 50", "--max-rate 60", "--after SetProbeMode( CONTINUOUS )=NDI 5002 2 4"},
             3, TrayStart::ByDriver);

  // Connect: the driver finds the tray not running and starts it.
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kIdle);
  ASSERT_EQ(TrayPids().size(), 1u);

  // The preview keeps the latest sample live without a measurement.
  ASSERT_TRUE(WaitUntil([&] { return driver->GetLatestSample().MountFrame.Status == 0u; }));

  // An internally clocked scanning run: cycles, a tray button and two handler buttons.
  auto internal = std::make_shared<ConsumerLog>();
  MTriggerProperties granted;
  ASSERT_EQ(Initialise(true, false, 25.0, granted, ConsumerFor(internal)), 0u) << LastErrorCode();
  EXPECT_EQ(granted.MaxTriggerFrequency, 60.0);
  ASSERT_TRUE(WaitUntil([&] { return internal->Count() >= 10; }));
  ASSERT_TRUE(WaitUntil([&] { return !sender.Buttons().empty(); }));
  ButtonHandlerDouble* handler = ButtonHandlerDouble::Told().last.load();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->Fire(2, 6), 1u);
  EXPECT_EQ(handler->Fire(300, 3), 1u);
  EXPECT_EQ(sender.Buttons(), (std::vector<std::pair<uint8_t, uint32_t>>{{1, 1}, {2, 0}, {44, 3}}));
  ASSERT_EQ(driver->Disable(), 0u) << LastErrorCode();
  EXPECT_EQ(internal->starts.load(), 1);
  EXPECT_EQ(internal->ends.load(), 1);
  const auto cycles = internal->Cycles();
  EXPECT_EQ(cycles.front().MountFrame.Status, 0u);
  EXPECT_EQ(cycles.front().ToolFrame.Status, 0xF00B0000u);

  // An externally clocked run: the tray's clock armed, started and stopped again.
  auto external = std::make_shared<ConsumerLog>();
  ASSERT_EQ(Initialise(true, true, 40.0, granted, ConsumerFor(external)), 0u) << LastErrorCode();
  EXPECT_EQ(driver->GetCachedMeasurementFrequency(), 40.0);
  ASSERT_TRUE(WaitUntil([&] { return external->Count() >= 10; }));
  ASSERT_EQ(driver->Disable(), 0u) << LastErrorCode();
  EXPECT_EQ(TrayCount("ExternalClockPrepare"), 1u);
  EXPECT_EQ(TrayCount("ExternalClockStart"), 1u);
  EXPECT_EQ(TrayCount("ExternalClockStop"), 1u);
  EXPECT_EQ(TrayCount("SetProbeRate( 40.000000 )"), 1u);
  EXPECT_TRUE(Errors().empty()) << LastErrorCode();

  // The tray goes away in the middle of a run: one error, and the driver in Error.
  auto lost = std::make_shared<ConsumerLog>();
  ASSERT_EQ(Initialise(true, false, 25.0, granted, ConsumerFor(lost)), 0u) << LastErrorCode();
  ASSERT_TRUE(WaitUntil([&] { return lost->Count() >= 5; }));
  EndTrays();
  ASSERT_TRUE(WaitUntil([&] { return driver->GetState() == MDeviceDriver::kError; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(HasCode(errors[0], "CToolTrayClient.CheckConnection:TcpErrorOccured")) << LastErrorCode();
  EXPECT_EQ(UserText(errors[0]), "Ethernet socket error. Unable to connect to ToolTray.");
  EXPECT_EQ(lost->ends.load(), 1);

  // Resume connects again; the driver starts the tray anew.
  ASSERT_EQ(driver->Resume(), 0u) << LastErrorCode();
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kIdle);
  EXPECT_EQ(TrayPids().size(), 2u);
  ASSERT_TRUE(WaitUntil([&] { return driver->GetLatestSample().MountFrame.Status == 0u; }));

  ASSERT_EQ(driver->Disconnect(), 0u) << LastErrorCode();
  EXPECT_EQ(sender.StateChanges(), (std::vector<uint32_t>{1, 3, 1, 3, 1, 3, 5, 1, 0}));
  EXPECT_EQ(Errors().size(), 1u);
}

// The only activation built puts the driver object into the application's process: the
// object keeps the module's log as the server program would, in a time-stamped file of
// the data root's logs folder.
TEST_F(AstrolabeEndToEnd, TheApplicationsDriverObjectKeepsTheModulesLog) {
  Platform::RegistryKey logging;
  ASSERT_EQ(Platform::RegistryCreateKey(Platform::RegistryKey::Root(Platform::RegistryHive::LocalMachine),
                                        u"Software\\Wow6432Node\\Zelto\\Plenar4\\Logging",
                                        Platform::RegistryAccess::ReadWrite, logging),
            Platform::kErrorSuccess);
  ASSERT_EQ(Platform::RegistrySetDword(logging, u"Severity", 3), Platform::kErrorSuccess);
  PrepareTray({"--on-connect NDI 7003 Multi-Sided Probe"});
  RegisterAstrolabeClasses();
  {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Zelto.Localiser.Optotrak.Driver.1", clsid), S_OK);
    ComPtr<ILocaliserDriverControl> object;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ILocaliserDriverControl::kIid,
                               reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
              S_OK);
    EXPECT_EQ(object->Connect(), S_OK);
    EXPECT_EQ(object->Disconnect(), S_OK);
  }
  RevokeAstrolabeClasses();

  std::vector<std::filesystem::path> logs;
  const std::regex name(R"(Astrolabe_\d{8}_\d{6}\.log)");
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(Platform::LogsFolder("Zelto"), error))
    if (std::regex_match(entry.path().filename().string(), name)) logs.push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = test_support::ReadFile(logs[0]);
  EXPECT_EQ(log.rfind("*** Module Astrolabe started on ", 0), 0u) << log;
  EXPECT_NE(log.find("\t[Message]\t=\tEntering CCoMOptotrakDriver::FinalConstruct"), std::string::npos) << log;
  EXPECT_NE(log.find("\t[Message]\t=\tMOptotrakDriver::ConnectToDevice"), std::string::npos) << log;
}

}  // namespace
