// A measuring application's view of Sextant: it drives the driver object through the
// driver-control operations (connect, a tactile measurement with a cycle consumer,
// disable, disconnect) against the stand-in measuring server, which the driver finds
// installed and starts itself, and prints what the application receives: state
// changes, poses, buttons, scan lines, device changes and errors.
//
//   SextantDemo <stand-in server program> <seed CorvexSettings.xml>
//
// Everything it stores goes below LOCALISER_ROOT (scripts/demo sets a fresh folder);
// the stand-in runs on the fixed Corvex ports, so scripts/demo runs it in a private
// network namespace. Exits 0 when every step did what a measuring application
// expects, 1 otherwise.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MException.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "DeviceDriver/IDeviceDriverDisconnector.h"
#include "DeviceDriver/IDeviceDriverEventSender.h"
#include "ObjectLib/ObjectLibClasses.h"
#include "Platform/Files/Folders.h"
#include "Platform/Registry/RegistryStore.h"
#include "Platform/Text/Utf.h"
#include "Sextant/Driver/MOcmmDriver.h"
#include "Sextant/Settings/MOcmmStaticSettings.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Utf8(const MString& text) { return Platform::Utf16ToUtf8(text.Str()); }

// One printed line at a time, from whichever thread the driver calls on.
void Print(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

const char* StateName(uint32_t localiserState) {
  static const char* const kNames[] = {"Disconnected", "Idle", "Busy", "Running", "Interrupted", "Error"};
  return localiserState < 6 ? kNames[localiserState] : "?";
}

const char* ButtonEventName(uint32_t event) {
  static const char* const kNames[] = {"Down", "ShortUp", "LongDown", "LongUp", "DoubleDown", "DoubleUp"};
  return event < 6 ? kNames[event] : "?";
}

std::string Pose(const MSampledFrame& frame) {
  char text[160];
  std::snprintf(text, sizeof text, "at (%.3f, %.3f, %.3f) x axis (%.3f, %.3f, %.3f) status 0x%08X", frame.Values[9],
                frame.Values[10], frame.Values[11], frame.Values[0], frame.Values[1], frame.Values[2], frame.Status);
  return text;
}

// What the application's COM event sink would receive.
class PrintingEvents final : public IDeviceDriverEventSender {
 public:
  void SendButtonEvent(uint8_t buttonId, uint32_t buttonEvent) override {
    Print("  button   " + std::to_string(buttonId) + " " + ButtonEventName(buttonEvent));
    buttons.fetch_add(1);
  }
  void SendError(const MException& exception) override {
    const int32_t count = exception.GetErrorCount();
    const std::string root = count > 0 ? Utf8(exception.GetError(0)->GetCode()) : std::string("?");
    Print("  error    " + Utf8(MErrorFormatter::GetInstance().Format(exception)) + "  [" + root + "]");
    errors.fetch_add(1);
  }
  bool SendStatusMessage(const MString& /*text*/) override { return true; }  // the driver's heartbeat
  void SendStateChange(uint32_t localiserState) override {
    Print(std::string("  state    ") + StateName(localiserState));
  }
  void SendMeasurementEvent(uint32_t measurementEvent, uint32_t cycleIndex) override {
    Print(std::string("  scan line ") + (measurementEvent == 0 ? "started" : "stopped") + " at cycle " +
          std::to_string(cycleIndex));
  }
  void SendDeviceChange(const MString& deviceName, const MString& propertyDocument) override {
    Print("  device   " + Utf8(deviceName) + " changed (" + std::to_string(propertyDocument.GetLength()) +
          " characters of properties)");
    deviceChanges.fetch_add(1);
  }

  std::atomic<int> buttons{0};
  std::atomic<int> errors{0};
  std::atomic<int> deviceChanges{0};
};

class PrintingDisconnector final : public IDeviceDriverDisconnector {
 public:
  void Disconnect() override { Print("  the driver asks its clients to let go"); }
};

// The application's cycle consumer: prints every 10th pose.
class PrintingConsumer final : public ICycleConsumerSamplingTool {
 public:
  explicit PrintingConsumer(std::atomic<int>& count) : m_count(count) {}
  void OnMeasurementStart() override { Print("  measurement started"); }
  void OnMeasurementEnd() override {
    Print("  measurement ended after " + std::to_string(m_count.load()) + " cycles");
  }
  void ProgressiveSamplingManifoldPush() override {}
  void ProgressiveSamplingManifoldPop() override {}
  void OnCycleSamplingTool(const MCycleSamplingTool& cycle) override {
    const int n = m_count.fetch_add(1) + 1;
    if (n % 10 == 1) Print("  pose     cycle " + std::to_string(cycle.CycleIndex) + " " + Pose(cycle.ToolFrame));
  }

 private:
  std::atomic<int>& m_count;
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

bool WriteFile(const std::filesystem::path& path, const std::string& text) {
  FILE* file = std::fopen(path.string().c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

// The machine as the application finds it: the server's installation in the registry,
// the server's settings file, and the driver's static settings telling the stand-in,
// through its command line, what to do once the driver holds it.
bool PrepareMachine(const std::string& server, const std::string& seed) {
  Platform::RegistryKey key;
  if (Platform::RegistryCreateKey(Platform::RegistryKey::Root(Platform::RegistryHive::LocalMachine),
                                  u"Software\\Wow6432Node\\Zelto\\Corvex", Platform::RegistryAccess::ReadWrite,
                                  key) != 0 ||
      Platform::RegistrySetString(key, u"InstallPath", Platform::Utf8ToUtf16(server)) != 0 ||
      Platform::RegistrySetString(key, u"Version", u"7.1") != 0 ||
      Platform::RegistrySetString(key, u"BuildNumber", u"6354") != 0) {
    return false;
  }
  const std::filesystem::path settingsFile(Utf8(MOcmmStaticSettings::GetCorvexSettingsFilePath()));
  std::filesystem::create_directories(settingsFile.parent_path());
  std::error_code copied;
  std::filesystem::copy_file(seed, settingsFile, std::filesystem::copy_options::overwrite_existing, copied);
  if (copied) return false;

  const std::filesystem::path root = Platform::DataRoot();
  const std::filesystem::path script = root / "corvex.script";
  // Cycles for every group the driver subscribes to; button codes are the server
  // button times four plus the event: button 0 pressed long and let go (a scan line
  // with the default grouping), then short clicks of buttons 0, 1 and 2.
  if (!WriteFile(script,
                 "cycles rate 50 pose 10 20 30 1 0 0 0 1 0 0 0 1\n"
                 "after 3000 push 1553 0\n"
                 "after 100 push 1553 2\n"
                 "after 600 push 1553 3\n"
                 "after 400 push 1553 0\n"
                 "after 100 push 1553 1\n"
                 "after 300 push 1553 4\n"
                 "after 100 push 1553 5\n"
                 "after 300 push 1553 9\n")) {
    return false;
  }
  MOcmmStaticSettings settings;
  settings.CorvexCommandLineParameters += MString(Platform::Utf8ToUtf16(
      " --script " + script.string() + " --record " + (root / "corvex-record.txt").string() + " --lifetime 120"));
  settings.WriteToFile(MOcmmStaticSettings::GetDefaultFilePath());
  return true;
}

MString TactileSettings() {
  return MString(
      u"<MFilerTaggedXml><QVOcmmMeasurementSettings><Version type=\"uint\">1</Version>"
      u"<Scanning type=\"bool\">0</Scanning><Triggering type=\"bool\">0</Triggering>"
      u"</QVOcmmMeasurementSettings></MFilerTaggedXml>");
}

MString EventSettings() {
  return MString(
      u"<MFilerTaggedXml><MeasurementEventSettings><Version type=\"uint\">1</Version>"
      u"<Grouping type=\"string\">Both</Grouping></MeasurementEventSettings></MFilerTaggedXml>");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::getenv("LOCALISER_ROOT") == nullptr) {
    std::fprintf(stderr, "usage: LOCALISER_ROOT=<folder> SextantDemo <stand-in server program> <CorvexSettings.xml>\n");
    return 2;
  }
  RegisterObjectLibClasses();
  RegisterCorvexLibClasses();
  try {
    if (!PrepareMachine(argv[1], argv[2])) {
      std::fprintf(stderr, "SextantDemo: the installation could not be written below %s\n",
                   Platform::DataRoot().c_str());
      return 2;
    }
  } catch (const MException& e) {
    std::fprintf(stderr, "SextantDemo: %s\n", Utf8(MErrorFormatter::GetInstance().Format(e)).c_str());
    return 2;
  }
  Print("Sextant demo: data root " + Platform::DataRoot() + ", server " + argv[1]);

  PrintingEvents events;
  std::atomic<int> poses{0};
  {
    MOcmmDriver driver(&events, std::make_shared<PrintingDisconnector>(), nullptr);
    Print("> Connect (the driver starts the installed server)");
    Step("Connect", driver.Connect());

    Print("> Initialise: tactile probe, the server's own clock, scan lines by long presses");
    MTriggerProperties granted;
    Step("Initialise", driver.Initialise(TactileSettings(), EventSettings(), 0.0, granted,
                                         std::make_unique<PrintingConsumer>(poses)));
    Print("  granted  trigger frequency " + std::to_string(granted.MinTriggerFrequency) + " to " +
          std::to_string(granted.MaxTriggerFrequency) + " Hz");
    Expect(WaitFor([&] { return poses.load() >= 50 && events.buttons.load() >= 1; }), "no poses or buttons");
    const MCycleSamplingTool latest = driver.GetLatestSample();
    Print("  latest   cycle " + std::to_string(latest.CycleIndex) + " " + Pose(latest.ToolFrame));

    Step("Disable", driver.Disable());
    Step("Disconnect", driver.Disconnect());
  }
  Expect(poses.load() >= 1, "no pose received");
  Expect(events.buttons.load() >= 1, "no button received");
  Expect(events.errors.load() == 0, std::to_string(events.errors.load()) + " errors received");
  Print(g_ok ? "Sextant demo: every step as expected" : "Sextant demo: FAILED");
  return g_ok ? 0 : 1;
}
