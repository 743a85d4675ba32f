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
#include "tests/support/TempRoot.h"
#include "tests/support/Utf8.h"

namespace astrolabe_test {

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
    m_env.emplace("LOCALISER_TOOLTRAY_SCRIPT", m_script.string());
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
    test_support::ButtonHandlerDouble::RevokeClass();
  }

  // Writes the static settings and the tray's script, then makes the driver. The tray
  // sends no poses unless told (--pose-rate).
  void MakeDriver(const std::vector<std::string>& trayOptions = {}, uint32_t backgroundMode = 3) {
    test_support::WriteAstrolabeStaticSettings(m_trayProgram.string(), m_port, backgroundMode);
    std::string script = "--port " + std::to_string(m_port) + "\n--record " + m_record.string() +
                         "\n--lifetime 300\n--tracker Tauro_123\n";
    for (const std::string& option : trayOptions) script += option + "\n";
    test_support::WriteFile(m_script, script);
    driver = std::make_unique<MOptotrakDriver>(&sender, std::make_shared<DriverTest::CountingDisconnector>(), nullptr);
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
    for (const auto& entry : test_support::ReadTrayRecord(m_record))
      if (entry.kind == "line") lines.push_back(entry.text);
    return lines;
  }
  size_t TrayCount(const std::string& line) const {
    size_t count = 0;
    for (const std::string& received : TrayLines()) count += received == line ? 1 : 0;
    return count;
  }
  // Every tray process started for this test.
  std::vector<int> TrayPids() const {
    std::vector<int> pids;
    for (const auto& entry : test_support::ReadTrayRecord(m_record))
      if (entry.kind == "pid") pids.push_back(std::stoi(entry.text));
    return pids;
  }
  void EndTrays() {
    for (int pid : TrayPids()) (void)Platform::TerminateProcess(pid);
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
  std::optional<test_support::ScopedEnv> m_env;
};

}  // namespace astrolabe_test
