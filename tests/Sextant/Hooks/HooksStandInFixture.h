#pragma once
// The production engine with its hooks against the stand-in measuring server, which the
// engine starts itself as the installed server (the registry's install path points at
// the stand-in; the server's options ride on the command line). Runs only inside the
// private network namespace of the test run; elsewhere it skips.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BasicLib/MException.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "Platform/Registry/RegistryStore.h"
#include "Platform/Text/Utf.h"
#include "Sextant/Hooks/MOcmmCommunicationFactory.h"
#include "Sextant/ServerSettings/CorvexSettingsFile.h"
#include "Sextant/Settings/MOcmmStaticSettings.h"
#include "tests/CorvexLib/Connector/StandInServer.h"
#include "tests/Sextant/Communication/EngineFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/RecordFile.h"
#include "tests/support/SeedSettings.h"
#include "tests/support/SextantSetup.h"
#include "tests/support/TempRoot.h"
#include "tests/support/Utf8.h"

namespace hooks_test {

using communication_test::DriverDouble;
using Machine = IOcmmCommunicationStateMachine;

// One 1570 as the server received it.
struct Subscription {
  uint32_t group;
  uint16_t flag;
  bool operator==(const Subscription&) const = default;
};

inline void PrintTo(const Subscription& s, std::ostream* out) { *out << "(" << s.group << ", " << s.flag << ")"; }

// Whether any error of the chain carries `code`.
inline bool HasCode(const MException& e, const std::u16string& code) {
  for (int32_t i = 0; i < e.GetErrorCount(); ++i)
    if (e.GetError(i)->GetCode().Str() == code) return true;
  return false;
}

// A parameter of the first error with `code`, "<none>" when there is none.
inline MString ParameterOf(const MException& e, const std::u16string& code, const char16_t* name) {
  for (int32_t i = 0; i < e.GetErrorCount(); ++i) {
    const MError& error = *e.GetError(i);
    if (error.GetCode().Str() != code) continue;
    const auto found = error.GetParameters().find(MString(name));
    if (found != error.GetParameters().end()) return found->second;
  }
  return MString(u"<none>");
}

// The driver's side, which hands the buttons the engine reports to the button dispatch,
// as the driver does, so the measurement-event helper sees scan lines begin and end.
class ButtonForwardingDriver : public DriverDouble {
 public:
  explicit ButtonForwardingDriver(MOcmmButtonEventDispatch& dispatch) : m_dispatch(dispatch) {}
  void OnButtonEvent(uint8_t buttonId, uint32_t buttonEvent, void* cycle) override {
    DriverDouble::OnButtonEvent(buttonId, buttonEvent, cycle);
    m_dispatch.OnButtonEvent(MButtonEvent<void*>{static_cast<int32_t>(buttonEvent), cycle, buttonId});
  }

 private:
  MOcmmButtonEventDispatch& m_dispatch;
};

// The client's end of the buttons the measurement-event helper passes on.
class IgnoredButtons : public IButtonEventConsumer<void*> {
 public:
  void OnButtonEvent(const MButtonEvent<void*>&) override {}
};

class HooksAgainstStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
    RegisterCorvexLibClasses();
    ASSERT_TRUE(root.Made());
    WriteInstallation();
    helper.SetButtonStateHelper(&dispatch);
    helper.SetButtonEventConsumer(&ignoredButtons);
    // Short bounds: a server that never gets there fails the test quickly.
    bounds.readyWaitMs = 5000;
    bounds.startWaitMs = 5000;
    bounds.stopWaitMs = 5000;
    bounds.settleMs = 50;
    bounds.settingsBusyMs = 5000;
  }

  void TearDown() override {
    // The server the engine started must end with the test: a measuring engine refuses
    // to disconnect, so it stops first.
    if (communication) {
      try {
        communication->StopMeasurement();
      } catch (const MException&) {
      }
      try {
        communication->Disconnect();
      } catch (const MException&) {
      }
      communication.reset();
    }
  }

  // The engine, made on first use so a test can change the bounds first.
  MOcmmCommunicationWithHooks& Communication() {
    if (!communication)
      communication = std::make_unique<MOcmmCommunicationWithHooks>(&driver, &driver, &helper, &dispatch, bounds);
    return *communication;
  }
  MOcmmCommunication& Engine() { return Communication().Engine(); }

  static std::filesystem::path SettingsFilePath() { return test_support::CorvexSettingsFilePath(); }

  // The seed the installation ships: a default CorvexSettings in its member form.
  void PlaceSeed() { ASSERT_TRUE(test_support::PlaceCorvexSettings(test_support::SeedCorvexSettingsPath())); }

  // The stand-in installed with `options`, its record and the settings text it answers
  // with; and the static settings the driver connects with.
  MOcmmStaticSettings Settings(const std::vector<std::string>& options = {}) {
    std::vector<std::string> all = {"--record",   RecordPath().string(),    "--lifetime",          "60",
                                    "--settings", serverSettings,           "--received-settings", ReceivedSettingsPath().string()};
    all.insert(all.end(), options.begin(), options.end());
    EXPECT_TRUE(test_support::InstallCorvexStandIn(LOCALISER_CORVEXSERVER_PROGRAM, all));
    return test_support::StandInStaticSettings(5000);
  }

  // The options that give the stand-in a script of these lines.
  std::vector<std::string> Script(const std::string& lines) {
    const std::filesystem::path path = folder.Path() / ("script" + std::to_string(++m_scripts) + ".txt");
    std::ofstream(path) << lines;
    return {"--script", path.string()};
  }

  void Connect(const std::vector<std::string>& options = {}) { Communication().Connect(Settings(options), &driver); }

  std::filesystem::path RecordPath() const { return folder.Path() / "record.txt"; }
  std::filesystem::path ReceivedSettingsPath() const { return folder.Path() / "received.xml"; }
  std::vector<test_support::RecordEntry> Entries() const { return test_support::ReadRecordFile(RecordPath()); }
  std::vector<test_support::RecordedFrame> Received(int classId) const {
    std::vector<test_support::RecordedFrame> frames;
    for (const auto& frame : test_support::FramesOf(Entries(), "frame"))
      if (frame.channel == "command" && frame.classId == classId) frames.push_back(frame);
    return frames;
  }
  std::vector<test_support::RecordedFrame> Sent(int classId) const {
    std::vector<test_support::RecordedFrame> frames;
    for (const auto& frame : test_support::FramesOf(Entries(), "sent"))
      if (frame.channel == "command" && frame.classId == classId) frames.push_back(frame);
    return frames;
  }
  // The command frames the server received, by class, in order.
  std::vector<int> ReceivedClasses() const {
    std::vector<int> classes;
    for (const auto& frame : test_support::FramesOf(Entries(), "frame"))
      if (frame.channel == "command") classes.push_back(frame.classId);
    return classes;
  }
  // The subscriptions (1570) the server received, in order.
  std::vector<Subscription> Subscriptions() const {
    std::vector<Subscription> subscriptions;
    for (const auto& entry : Entries()) {
      if (entry.kind != "subscription") continue;
      std::istringstream in(entry.text);
      Subscription subscription{};
      in >> subscription.group >> subscription.flag;
      subscriptions.push_back(subscription);
    }
    return subscriptions;
  }
  // The position of the first received command frame of the class at or after `from`;
  // the frame count when there is none.
  size_t IndexOf(int classId, size_t from = 0) const {
    const std::vector<int> classes = ReceivedClasses();
    for (size_t i = from; i < classes.size(); ++i)
      if (classes[i] == classId) return i;
    return classes.size();
  }
  // How many settings texts the server has put in its received-settings file so far.
  size_t SettingsKept() const {
    size_t kept = 0;
    for (const auto& entry : Entries()) kept += entry.kind == "settings-kept" ? 1 : 0;
    return kept;
  }
  // The last settings text the server received, once every 1569 it recorded is in the
  // file (the frame is recorded before its text is kept).
  std::string LastReceivedSettings() const {
    EXPECT_TRUE(test_support::WaitUntil([&] { return SettingsKept() >= Received(1569).size(); }))
        << "a received settings text never reached the file";
    return test_support::ReadFile(ReceivedSettingsPath());
  }

  int ServerPid() const {
    for (const auto& entry : Entries())
      if (entry.kind == "pid") return std::stoi(entry.text);
    return 0;
  }

  static void WriteInstallation() {
    ASSERT_TRUE(test_support::WriteCorvexInstallation(LOCALISER_CORVEXSERVER_PROGRAM));
  }

  // Paths with a blank and a non-ASCII character, as a user's may have.
  test_support::TempRoot root{"hooks root \xC3\xA9"};
  test_support::TempFolder folder{"hooks stand-in \xC3\xA9"};
  std::string serverSettings = std::string(LOCALISER_FIXTURES) + "/CorvexSettings.full.xml";
  MOcmmCommunicationHookBounds bounds;
  MOcmmButtonEventDispatch dispatch{MOcmmButtonEventDispatch::kAllKinds};
  MOcmmMeasurementEventHelper helper;
  IgnoredButtons ignoredButtons;
  ButtonForwardingDriver driver{dispatch};
  std::unique_ptr<MOcmmCommunicationWithHooks> communication;

 private:
  int m_scripts = 0;
};

}  // namespace hooks_test
