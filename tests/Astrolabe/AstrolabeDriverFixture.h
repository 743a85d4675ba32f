#pragma once
// Astrolabe's driver against the stand-in tray that the driver itself starts: a fresh
// data root with the versions file and the static settings (a free loopback port, a
// copy of the stand-in under a name of its own), the tray's options given through
// LOCALISER_TOOLTRAY_SCRIPT, the button-event handler double in the class table, an
// event sender that records what the clients would get, and a cycle consumer that
// records what the measuring application would get.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Astrolabe/Driver/MOptotrakDriver.h"
#include "BasicLib/MErrorFormatter.h"
#include "Platform/Process/Processes.h"
#include "Platform/Text/Utf.h"
#include "tests/DeviceDriver/DriverTestDoubles.h"
#include "tests/Tooltray/StandInTray.h"
#include "tests/support/AstrolabeSetup.h"
#include "tests/support/ButtonHandlerDouble.h"
#include "tests/support/Files.h"
#include "tests/support/StandInProcess.h"
#include "tests/support/TempRoot.h"
#include "tests/support/Utf8.h"

namespace astrolabe_test {

// The tray starts with the tactile probe active: it names it as soon as a client
// connects, so that selecting the scanner switches tools.
inline const std::vector<std::string> kProbeActive = {
    "--on-connect NDI 7000 3.000000", "--on-connect NDI 7001 Multi-Sided Probe Tip",
    "--on-connect NDI 7002 (Multi-Sided Probe)", "--on-connect NDI 7003 Multi-Sided Probe"};

// Tray options with more after them.
inline std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// What the measuring application's cycle consumer received.
struct ConsumerLog {
  std::mutex mutex;
  std::vector<MCycleSamplingTool> cycles;
  std::atomic<int> starts{0};
  std::atomic<int> ends{0};

  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return cycles.size();
  }
  std::vector<MCycleSamplingTool> Cycles() {
    std::lock_guard<std::mutex> lock(mutex);
    return cycles;
  }
};

class TestConsumer : public ICycleConsumerSamplingTool {
 public:
  explicit TestConsumer(std::shared_ptr<ConsumerLog> log) : m_log(std::move(log)) {}
  void OnMeasurementStart() override { m_log->starts.fetch_add(1); }
  void OnMeasurementEnd() override { m_log->ends.fetch_add(1); }
  void ProgressiveSamplingManifoldPush() override {}
  void ProgressiveSamplingManifoldPop() override {}
  void OnCycleSamplingTool(const MCycleSamplingTool& cycle) override {
    std::lock_guard<std::mutex> lock(m_log->mutex);
    m_log->cycles.push_back(cycle);
  }

 private:
  std::shared_ptr<ConsumerLog> m_log;
};

// A consumer without the sampling-tool interface.
class PlainConsumer : public ICycleConsumer {
 public:
  void OnMeasurementStart() override {}
  void OnMeasurementEnd() override {}
  void ProgressiveSamplingManifoldPush() override {}
  void ProgressiveSamplingManifoldPop() override {}
};

class AstrolabeDriverFixture : public test_support::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    static int s_trays = 0;
    m_trayProgram = Root() / ("astrotray-" + std::to_string(Platform::CurrentProcessId()) + "-" +
                              std::to_string(++s_trays));
    std::filesystem::copy_file(test_support::StandInTrayProgram(), m_trayProgram);
    m_record = Root() / "tray-record.txt";
    m_script = Root() / "tray.script";
    m_port = test_support::FreeLoopbackPort();
    ASSERT_NE(m_port, 0);
    test_support::WriteTauroVersionsFile();
    auto& told = test_support::ButtonHandlerDouble::Told();
    told.create = S_OK;
    told.advise = S_OK;
    told.registerResult = S_OK;
    told.registered = 0;
    test_support::ButtonHandlerDouble::RegisterClass();
  }

  void TearDown() override {
    driver.reset();
    EndTrays();
    m_tray.reset();
    test_support::ButtonHandlerDouble::RevokeClass();
  }

  // Who starts the tray: the test, before the driver connects (the driver then finds
  // it running), or the driver itself, which gives a tray it started 10 s to come up.
  enum class TrayStart { ByTest, ByDriver };

  // Writes the static settings, starts the tray or writes its script, then makes the
  // driver. Options are "name value" (or "name"); the tray sends no poses unless told.
  void MakeDriver(const std::vector<std::string>& trayOptions = {}, uint32_t backgroundMode = 3,
                  TrayStart start = TrayStart::ByTest) {
    PrepareTray(trayOptions, backgroundMode, start);
    driver = std::make_unique<MOptotrakDriver>(&sender, std::make_shared<DriverTest::CountingDisconnector>(), nullptr);
  }

  // What MakeDriver does before it makes the driver: for a driver made another way.
  void PrepareTray(const std::vector<std::string>& trayOptions = {}, uint32_t backgroundMode = 3,
                   TrayStart start = TrayStart::ByTest) {
    test_support::WriteAstrolabeStaticSettings(m_trayProgram.string(), m_port, backgroundMode, m_logfile);
    std::vector<std::string> options = {"--port " + std::to_string(m_port), "--tracker Tauro_123", "--pose-rate 0"};
    options.insert(options.end(), trayOptions.begin(), trayOptions.end());
    if (start == TrayStart::ByDriver) {
      std::string script = "--record " + m_record.string() + "\n--lifetime 300\n";
      for (const std::string& option : options) script += option + "\n";
      test_support::WriteFile(m_script, script);
      m_env.emplace("LOCALISER_TOOLTRAY_SCRIPT", m_script.string());
    } else {
      std::vector<std::string> arguments;
      for (const std::string& option : options) {
        const size_t blank = option.find(' ');
        arguments.push_back(option.substr(0, blank));
        if (blank != std::string::npos) arguments.push_back(option.substr(blank + 1));
      }
      m_tray = std::make_unique<test_support::StandInTray>(arguments, m_trayProgram.string(),
                                                           test_support::StandInTray::Port::AsTold);
    }
  }

  uint32_t Initialise(bool scanning, bool triggering, double expected, MTriggerProperties& granted,
                      std::unique_ptr<ICycleConsumer> consumer = nullptr, const std::string& grouping = "Both") {
    return driver->Initialise(test_support::AstrolabeMeasurementSettings(scanning, triggering),
                              test_support::AstrolabeMeasurementEventSettings(grouping), expected, granted,
                              std::move(consumer));
  }
  uint32_t Initialise(bool scanning, bool triggering, double expected) {
    MTriggerProperties granted;
    return Initialise(scanning, triggering, expected, granted);
  }
  std::unique_ptr<ICycleConsumer> Consumer() { return std::make_unique<TestConsumer>(log); }

  // The lines the tray received, and how many of them equal a text.
  std::vector<std::string> TrayLines() const {
    std::vector<std::string> lines;
    for (const auto& entry : test_support::ReadTrayRecord(RecordPath()))
      if (entry.kind == "line") lines.push_back(entry.text);
    return lines;
  }
  size_t TrayCount(const std::string& line) const {
    size_t count = 0;
    for (const std::string& received : TrayLines()) count += received == line ? 1 : 0;
    return count;
  }
  const std::filesystem::path& RecordPath() const { return m_tray ? m_tray->RecordPath() : m_record; }
  // Every tray process started for this test.
  std::vector<int> TrayPids() const {
    std::vector<int> pids;
    for (const auto& entry : test_support::ReadTrayRecord(RecordPath()))
      if (entry.kind == "pid") pids.push_back(std::stoi(entry.text));
    return pids;
  }
  void EndTrays() {
    for (int pid : TrayPids()) test_support::EndProgram(pid);
  }

  // Whether the chain holds the code, and the code just below it ("<none>").
  static bool HasCode(const MException& e, const std::string& code) { return !CodeBelow(e, code).empty(); }
  static std::string CodeBelow(const MException& e, const std::string& code) {
    for (int32_t i = e.GetErrorCount() - 1; i >= 0; --i) {
      if (test_support::Utf8(e.GetError(i)->GetCode()) != code) continue;
      return i == 0 ? std::string("<none>") : test_support::Utf8(e.GetError(i - 1)->GetCode());
    }
    return std::string();
  }
  // Whether the last error sent to the clients holds the code.
  bool LastErrorHas(const std::string& code) {
    const auto errors = Errors();
    return !errors.empty() && HasCode(errors.back(), code);
  }

  // The user text the clients show for an error.
  static std::string UserText(const MException& error) { return test_support::Utf8(MErrorFormatter::GetInstance().Format(error)); }
  std::vector<MException> Errors() { return sender.Errors(); }
  std::string LastErrorCode() {
    const auto errors = Errors();
    return errors.empty() ? std::string("<none>") : test_support::Utf8(MString(DriverTest::LastCode(errors.back())));
  }

  DriverTest::RecordingSender sender;
  std::unique_ptr<MOptotrakDriver> driver;
  std::shared_ptr<ConsumerLog> log = std::make_shared<ConsumerLog>();
  std::filesystem::path m_trayProgram;
  std::filesystem::path m_record;
  std::filesystem::path m_script;
  uint16_t m_port = 0;
  std::string m_logfile;  // the tray client's trace file the static settings name (empty: none)
  std::optional<test_support::ScopedEnv> m_env;
  std::unique_ptr<test_support::StandInTray> m_tray;
};

}  // namespace astrolabe_test
