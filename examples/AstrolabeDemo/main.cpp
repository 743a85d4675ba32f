// A measuring application's view of Astrolabe: it creates the driver object by its
// ProgID, advises its event sink and drives it through its COM interfaces, against the
// stand-in tray that the driver starts itself, and prints what the application
// receives: the COM events (state changes, buttons, errors, device changes) and the
// poses its cycle consumer is given.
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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Astrolabe/Com/CAstrolabeModule.h"
#include "Astrolabe/Com/OptotrakComInterfaces.h"
#include "Platform/Com/ComClassTable.h"
#include "Platform/Files/Folders.h"
#include "Platform/Process/Processes.h"
#include "Platform/Text/Utf.h"
#include "tests/support/AstrolabeSetup.h"
#include "tests/support/ButtonHandlerDouble.h"
#include "tests/support/LocaliserClientDouble.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Utf8(const std::u16string& text) { return Platform::Utf16ToUtf8(text); }

const char* StateName(int32_t localiserState) {
  static const char* const kNames[] = {"Disconnected", "Idle", "Busy", "Running", "Interrupted", "Error"};
  return localiserState >= 0 && localiserState < 6 ? kNames[localiserState] : "?";
}

const char* ButtonEventName(int32_t event) {
  static const char* const kNames[] = {"Down", "ShortUp", "LongDown", "LongUp", "DoubleDown", "DoubleUp"};
  return event >= 0 && event < 6 ? kNames[event] : "?";
}

// One printed line at a time, from whichever thread the driver calls on.
void Print(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::u16string Text(const VARIANT& variant) {
  return variant.vt == VT_BSTR && variant.bstrVal != nullptr
             ? std::u16string(variant.bstrVal, SysStringLen(variant.bstrVal))
             : std::u16string();
}

// The application's event sink: prints each driver event as it arrives.
class PrintingSink final : public IDispatch {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IUnknown::kIid && iid != IDispatch::kIid && iid != kIidLocaliserDriverEvents) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_refs.Increment(); }
  uint32_t Release() override { return m_refs.Decrement(); }  // lives in main
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, uint32_t, void**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, const char16_t**, uint32_t, uint32_t, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, const IID&, uint32_t, uint16_t, DISPPARAMS* parameters, VARIANT*, void*,
                 uint32_t*) override {
    // Arguments arrive last first.
    const VARIANT* arguments = parameters->rgvarg;
    const uint32_t count = parameters->cArgs;
    switch (id) {
      case kDispIdOnButtonEvent:
        if (count == 2) {
          Print("  button   " + std::to_string(arguments[1].bVal) + " " + ButtonEventName(arguments[0].lVal));
          buttons.fetch_add(1);
        }
        break;
      case kDispIdOnError:
        if (count == 2) {
          Print("  error    " + Utf8(Text(arguments[1])) + "  [" + RootCode(Text(arguments[0])) + "]");
          errors.fetch_add(1);
        }
        break;
      case kDispIdOnStateChange:
        if (count == 1) Print("  state    " + std::string(StateName(arguments[0].lVal)));
        break;
      case kDispIdOnMeasurementEvent:
        if (count == 2) {
          Print("  scan line " + std::string(arguments[1].lVal == 0 ? "started" : "stopped") + " at " +
                std::to_string(arguments[0].ulVal));
        }
        break;
      case kDispIdOnDeviceChange:
        if (count == 2) Print("  device   " + Utf8(Text(arguments[1])) + " changed");
        break;
      default:
        break;  // status messages: the driver's heartbeat
    }
    return S_OK;
  }

  std::atomic<int> buttons{0};
  std::atomic<int> errors{0};

 private:
  // The first error code of the "ExceptionChain" document: the root cause.
  static std::string RootCode(const std::u16string& chain) {
    const std::string text = Utf8(chain);
    const std::string tag = "<Code";
    size_t at = text.find(tag);
    if (at == std::string::npos) return "?";
    at = text.find('>', at);
    const size_t end = text.find('<', at);
    return at == std::string::npos || end == std::string::npos ? "?" : text.substr(at + 1, end - at - 1);
  }

  ComRefCount m_refs;
};

std::string Pose(const LocaliserFrameRecord& frame) {
  char text[160];
  std::snprintf(text, sizeof text, "at (%.3f, %.3f, %.3f) x axis (%.3f, %.3f, %.3f) status 0x%08X", frame.Values[9],
                frame.Values[10], frame.Values[11], frame.Values[0], frame.Values[1], frame.Values[2], frame.Status);
  return text;
}

std::string Pose(const ClientCycleRecord::Frame& frame) {
  LocaliserFrameRecord record{};
  for (int i = 0; i < 12; ++i) record.Values[i] = frame.Values[i];
  record.Status = frame.Status;
  return Pose(record);
}

// The application's localiser: its cycle consumer prints every 10th pose.
class PrintingLocaliser final : public test_support::LocaliserClientDouble {
 public:
  HRESULT SignalStartAdding() override {
    Print("  measurement started");
    return S_OK;
  }
  HRESULT SignalFinishAdding() override {
    Print("  measurement ended after " + std::to_string(m_count.load()) + " cycles");
    return S_OK;
  }
  HRESULT AddCycle(const ClientCycleRecord* cycle) override {
    const int n = m_count.fetch_add(1) + 1;
    if (n % 10 == 1) {
      const auto& frame = cycle->MountFrame.Status != 0xF00B0000u ? cycle->MountFrame : cycle->ToolFrame;
      Print("  pose     cycle " + std::to_string(cycle->CycleIndex) + " " + Pose(frame));
    }
    return LocaliserClientDouble::AddCycle(cycle);
  }
  int Count() const { return m_count.load(); }
  // Before each run: its poses are counted from 0.
  void Restart() { m_count = 0; }

 private:
  std::atomic<int> m_count{0};
};

bool g_ok = true;

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

void Step(const char* what, HRESULT hr, HRESULT expected = S_OK) {
  Print(std::string("> ") + what + ": " + Hex(hr));
  if (hr != expected) {
    Print(std::string("! ") + what + " gave " + Hex(hr) + ", expected " + Hex(expected));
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

  RegisterAstrolabeClasses();
  PrintingSink sink;
  PrintingLocaliser localiser;
  {
    CLSID clsid{};
    ComPtr<ILocaliserDriverControl> driver;
    Print("> Create \"Zelto.Localiser.Optotrak.Driver.1\"");
    Step("CLSIDFromProgID", CLSIDFromProgID(u"Zelto.Localiser.Optotrak.Driver.1", clsid));
    Step("CoCreateInstance", CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ILocaliserDriverControl::kIid,
                                              reinterpret_cast<void**>(driver.ReleaseAndGetAddressOf())));
    if (!driver) return 1;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    ComPtr<ILocaliserDriverData> data;
    uint32_t cookie = 0;
    Step("QueryInterface", driver.As(container));
    Step("FindConnectionPoint", container->FindConnectionPoint(kIidLocaliserDriverEvents, point.ReleaseAndGetAddressOf()));
    Step("Advise", point->Advise(&sink, &cookie));
    Step("QueryInterface", driver.As(data));
    auto state = [&] {
      int32_t value = -1;
      (void)driver->GetState(&value);
      return value;
    };
    auto latest = [&] {
      LocaliserFrameRecord probe{}, scanner{};
      LocaliserValueRecord tip{};
      (void)data->GetLatestData(&probe, &tip, &scanner, 0, nullptr, nullptr);
      return scanner;
    };

    Print("> Connect (the driver starts the tray and gives it 10 s)");
    Step("Connect", driver->Connect());
    Expect(WaitFor([&] { return latest().Status == 0u; }), "no live pose in the preview");
    Print("  preview  latest " + Pose(latest()));

    Print("> Initialise: laser scanner, the tray's own clock, 25 Hz expected");
    ComBstr internal(test_support::AstrolabeMeasurementSettings(true, false).Str());
    ComBstr events(test_support::AstrolabeMeasurementEventSettings("Both").Str());
    localiser.expectedFrequency = 25.0;
    localiser.Restart();
    Step("Initialise", driver->Initialise(internal.Get(), events.Get(), localiser.TriggerProperties(), &localiser));
    Print("  granted  trigger frequency up to " + std::to_string(localiser.maxFrequency) + " Hz");
    Expect(WaitFor([&] { return localiser.Count() >= 40 && sink.buttons.load() >= 1; }), "no poses or buttons");
    Print("> The button-event handler fires (2, 6) and (300, 3)");
    test_support::ButtonHandlerDouble* handler = test_support::ButtonHandlerDouble::Told().last.load();
    Expect(handler != nullptr && handler->Fire(2, 6) == 1 && handler->Fire(300, 3) == 1, "the handler is not advised");
    Step("Disable", driver->Disable());

    Print("> Initialise: laser scanner, external clock at 40 Hz");
    ComBstr external(test_support::AstrolabeMeasurementSettings(true, true).Str());
    localiser.expectedFrequency = 40.0;
    localiser.Restart();
    Step("Initialise", driver->Initialise(external.Get(), events.Get(), localiser.TriggerProperties(), &localiser));
    Expect(WaitFor([&] { return localiser.Count() >= 40; }), "no externally clocked poses");
    Step("Disable", driver->Disable());

    Print("> Initialise: external clock at 100 Hz, above what the tray can do");
    localiser.expectedFrequency = 100.0;
    localiser.offerConsumer = false;
    Step("Initialise", driver->Initialise(external.Get(), events.Get(), localiser.TriggerProperties(), &localiser),
         DRIVER_E_FAILED);
    Expect(WaitFor([&] { return state() == kLocaliserError; }), "the driver is not in Error");
    Step("Resume", driver->Resume());

    Step("Disconnect", driver->Disconnect());
    Step("Unadvise", point->Unadvise(cookie));
    Expect(sink.errors.load() == 1, "one error expected, " + std::to_string(sink.errors.load()) + " received");
  }
  RevokeAstrolabeClasses();
  test_support::ButtonHandlerDouble::RevokeClass();
  for (int pid : TrayPids(record)) (void)Platform::TerminateProcess(pid);
  Print(g_ok ? "Astrolabe demo: every step as expected" : "Astrolabe demo: FAILED");
  return g_ok ? 0 : 1;
}
