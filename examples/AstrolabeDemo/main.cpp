// A measuring application's view of Astrolabe: it drives the driver through its
// driver-control operations, against the stand-in tray that the driver starts itself,
// and prints what the application receives: state changes, poses, buttons, errors.
//
//   AstrolabeDemo <stand-in tray program>
//
// Everything it stores goes below LOCALISER_ROOT (scripts/demo sets a fresh folder).
// Exits 0 when every step did what a measuring application expects, 1 otherwise.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Astrolabe/Driver/MOptotrakDriver.h"
#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MException.h"
#include "DeviceDriver/IDeviceDriverDisconnector.h"
#include "Platform/Files/Folders.h"
#include "Platform/Process/Processes.h"
#include "Platform/Text/Utf.h"
#include "tests/support/AstrolabeSetup.h"
#include "tests/support/ButtonHandlerDouble.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Utf8(const MString& text) { return Platform::Utf16ToUtf8(text.Str()); }

const char* StateName(uint32_t localiserState) {
  static const char* const kNames[] = {"Disconnected", "Idle", "Busy", "Ready", "Interrupted", "Error"};
  return localiserState < 6 ? kNames[localiserState] : "?";
}

const char* ButtonEventName(uint32_t event) {
  static const char* const kNames[] = {"Down", "ShortUp", "LongDown", "LongUp", "DoubleDown", "DoubleUp"};
  return event < 6 ? kNames[event] : "?";
}

// One printed line at a time, from whichever thread the driver calls on.
void Print(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The application's event sink: the driver's events as the COM events would bring them.
class PrintingSender : public IDeviceDriverEventSender {
 public:
  void SendButtonEvent(uint8_t buttonId, uint32_t buttonEvent) override {
    Print("  button   " + std::to_string(buttonId) + " " + ButtonEventName(buttonEvent));
    buttons.fetch_add(1);
  }
  void SendError(const MException& exception) override {
    MString codes;
    const MString text = MErrorFormatter::GetInstance().Format(exception, &codes);
    // One code per line, outermost first: the root cause is the last.
    std::string list = Utf8(codes);
    while (!list.empty() && (list.back() == '\n' || list.back() == '\r')) list.pop_back();
    const std::string root = list.substr(list.find_last_of('\n') == std::string::npos ? 0 : list.find_last_of('\n') + 1);
    Print("  error    " + Utf8(text) + "  [" + root + "]");
    errors.fetch_add(1);
  }
  bool SendStatusMessage(const MString&) override { return true; }
  void SendStateChange(uint32_t localiserState) override {
    Print("  state    " + std::string(StateName(localiserState)));
  }
  void SendMeasurementEvent(uint32_t measurementEvent, uint32_t cycleIndex) override {
    Print("  scan line " + std::string(measurementEvent == 0 ? "started" : "stopped") + " at " +
          std::to_string(cycleIndex));
  }
  void SendDeviceChange(const MString& deviceName, const MString&) override {
    Print("  device   " + Utf8(deviceName) + " changed");
  }

  std::atomic<int> buttons{0};
  std::atomic<int> errors{0};
};

class NoDisconnector : public IDeviceDriverDisconnector {
 public:
  void Disconnect() override {}
};

std::string Pose(const MSampledFrame& frame) {
  char text[160];
  std::snprintf(text, sizeof text, "at (%.3f, %.3f, %.3f) x axis (%.3f, %.3f, %.3f) status 0x%08X", frame.Values[9],
                frame.Values[10], frame.Values[11], frame.Values[0], frame.Values[1], frame.Values[2], frame.Status);
  return text;
}

// The application's cycle consumer: every 10th pose is printed.
class PrintingConsumer : public ICycleConsumerSamplingTool {
 public:
  explicit PrintingConsumer(std::shared_ptr<std::atomic<int>> count) : m_count(std::move(count)) {}
  void OnMeasurementStart() override { Print("  measurement started"); }
  void OnMeasurementEnd() override { Print("  measurement ended after " + std::to_string(m_count->load()) + " cycles"); }
  void ProgressiveSamplingManifoldPush() override {}
  void ProgressiveSamplingManifoldPop() override {}
  void OnCycleSamplingTool(const MCycleSamplingTool& cycle) override {
    const int n = m_count->fetch_add(1) + 1;
    if (n % 10 == 1) {
      const MSampledFrame& frame = cycle.MountFrame.Status != 0xF00B0000u ? cycle.MountFrame : cycle.ToolFrame;
      Print("  pose     cycle " + std::to_string(cycle.CycleIndex) + " " + Pose(frame));
    }
  }

 private:
  std::shared_ptr<std::atomic<int>> m_count;
};

bool g_ok = true;

void Step(const char* what, uint32_t status, uint32_t expected = 0) {
  Print(std::string("> ") + what + ": status " + std::to_string(status));
  if (status != expected) {
    Print(std::string("! ") + what + " gave " + std::to_string(status) + ", expected " + std::to_string(expected));
    g_ok = false;
  }
}

void Expect(bool condition, const std::string& what) {
  if (condition) return;
  Print("! " + what);
  g_ok = false;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<int> TrayPids(const std::filesystem::path& record) {
  std::vector<int> pids;
  FILE* file = std::fopen(record.string().c_str(), "r");
  if (file == nullptr) return pids;
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::string(line).rfind("pid ", 0) == 0) pids.push_back(std::atoi(line + 4));
  }
  std::fclose(file);
  return pids;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::getenv("LOCALISER_ROOT") == nullptr) {
    std::fprintf(stderr, "usage: LOCALISER_ROOT=<folder> AstrolabeDemo <stand-in tray program>\n");
    return 2;
  }
  const std::filesystem::path root = Platform::DataRoot();
  // The driver finds the tray by its program's name: a name of the demo's own.
  const std::filesystem::path tray = root / ("ndtooltray-demo-" + std::to_string(Platform::CurrentProcessId()));
  const std::filesystem::path record = root / "tray-record.txt";
  const std::filesystem::path script = root / "tray.script";
  std::filesystem::create_directories(root);
  std::filesystem::copy_file(argv[1], tray, std::filesystem::copy_options::overwrite_existing);
  const uint16_t port = test_support::FreeLoopbackPort();

  // The machine as the application finds it: versions file, static settings, and what
  // the stand-in tray is told when the driver starts it.
  test_support::WriteTauroVersionsFile();
  test_support::WriteAstrolabeStaticSettings(tray.string(), port);
  {
    FILE* file = std::fopen(script.string().c_str(), "w");
    std::fprintf(file,
                 "--port %u\n--record %s\n--lifetime 120\n--tracker Tauro_123\n--pose-rate 50\n--max-rate 60\n"
                 "--on-connect NDI 7002 (Multi-Sided Probe)\n--on-connect NDI 7003 Multi-Sided Probe\n"
                 "--after SetProbeMode( CONTINUOUS )=NDI 5002 2 4\n",
                 static_cast<unsigned>(port), record.string().c_str());
    std::fclose(file);
  }
  setenv("LOCALISER_TOOLTRAY_SCRIPT", script.string().c_str(), 1);
  test_support::ButtonHandlerDouble::RegisterClass();
  Print("Astrolabe demo: data root " + root.string() + ", tray port " + std::to_string(port));

  PrintingSender sender;
  {
    MOptotrakDriver driver(&sender, std::make_shared<NoDisconnector>(), nullptr);

    Print("> Connect (the driver starts the tray and gives it 10 s)");
    Step("Connect", driver.Connect());
    Expect(WaitFor([&] { return driver.GetLatestSample().MountFrame.Status == 0u; }), "no live pose in the preview");
    Print("  preview  latest " + Pose(driver.GetLatestSample().MountFrame));

    MTriggerProperties granted;
    auto internalCount = std::make_shared<std::atomic<int>>(0);
    Print("> Initialise: laser scanner, the tray's own clock, 25 Hz expected");
    Step("Initialise", driver.Initialise(test_support::AstrolabeMeasurementSettings(true, false),
                                         test_support::AstrolabeMeasurementEventSettings("Both"), 25.0, granted,
                                         std::make_unique<PrintingConsumer>(internalCount)));
    Print("  granted  trigger frequency up to " + std::to_string(granted.MaxTriggerFrequency) + " Hz");
    Expect(WaitFor([&] { return internalCount->load() >= 40 && sender.buttons.load() >= 1; }), "no poses or buttons");
    Print("> The button-event handler fires (2, 6) and (300, 3)");
    test_support::ButtonHandlerDouble* handler = test_support::ButtonHandlerDouble::Told().last.load();
    Expect(handler != nullptr && handler->Fire(2, 6) == 1 && handler->Fire(300, 3) == 1, "the handler is not advised");
    Step("Disable", driver.Disable());

    auto externalCount = std::make_shared<std::atomic<int>>(0);
    Print("> Initialise: laser scanner, external clock at 40 Hz");
    Step("Initialise", driver.Initialise(test_support::AstrolabeMeasurementSettings(true, true),
                                         test_support::AstrolabeMeasurementEventSettings("Both"), 40.0, granted,
                                         std::make_unique<PrintingConsumer>(externalCount)));
    Expect(WaitFor([&] { return externalCount->load() >= 40; }), "no externally clocked poses");
    Step("Disable", driver.Disable());

    Print("> Initialise: external clock at 100 Hz, above what the tray can do");
    Step("Initialise", driver.Initialise(test_support::AstrolabeMeasurementSettings(true, true),
                                         test_support::AstrolabeMeasurementEventSettings("Both"), 100.0, granted,
                                         nullptr),
         4);
    Expect(WaitFor([&] { return driver.GetState() == MDeviceDriver::kError; }), "the driver is not in Error");
    Step("Resume", driver.Resume());

    Step("Disconnect", driver.Disconnect());
    Expect(sender.errors.load() == 1, "one error expected, " + std::to_string(sender.errors.load()) + " received");
  }
  test_support::ButtonHandlerDouble::RevokeClass();
  for (int pid : TrayPids(record)) (void)Platform::TerminateProcess(pid);
  Print(g_ok ? "Astrolabe demo: every step as expected" : "Astrolabe demo: FAILED");
  return g_ok ? 0 : 1;
}
