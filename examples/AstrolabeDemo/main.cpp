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
#include "examples/DemoSupport/DemoOutput.h"
#include "examples/DemoSupport/PrintingLocaliser.h"
#include "Platform/Com/ComClassTable.h"
#include "Platform/Files/Folders.h"
#include "Platform/Process/Processes.h"
#include "Platform/Text/Utf.h"
#include "tests/support/AstrolabeSetup.h"
#include "tests/support/ButtonHandlerDouble.h"
#include "tests/support/LocaliserClientDouble.h"

namespace {

using demo::Expect;
using demo::Pose;
using demo::Print;
using demo::Step;
using demo::WaitFor;

// Collects the process ids that the tray's record file lists, one per line of the form "pid 4711",
// for main to end those processes last. A file that cannot be opened gives an empty list, so
// nothing is ended.
std::vector<int> TrayPids(const std::filesystem::path& record) {
  std::vector<int> pids;
  FILE* file = std::fopen(record.string().c_str(), "r");
  if (file == nullptr) return pids;
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    // rfind with position 0 matches only at the start of the line, so "pid " further along is
    // ignored; `line + 4` then skips those four characters.
    if (std::string(line).rfind("pid ", 0) == 0) pids.push_back(std::atoi(line + 4));
  }
  std::fclose(file);
  return pids;
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage exits with 2, distinct from the 1 of a failed step, and is caught before any file
  // is written.
  if (argc != 2 || std::getenv("LOCALISER_ROOT") == nullptr) {
    std::fprintf(stderr, "usage: LOCALISER_ROOT=<folder> AstrolabeDemo <stand-in tray program>\n");
    return 2;
  }
  const std::filesystem::path root = Platform::DataRoot();
  // The driver finds the tray by its program's name: a name of the demo's own.
  const std::filesystem::path tray = root / ("ndtooltray-demo-" + std::to_string(Platform::CurrentProcessId()));
  const std::filesystem::path record = root / "tray-record.txt";
  const std::filesystem::path script = root / "tray.script";
  // The folder must exist before the copy, because copy_file does not create missing parents.
  std::filesystem::create_directories(root);
  std::filesystem::copy_file(argv[1], tray, std::filesystem::copy_options::overwrite_existing);
  // One port serves both sides: it goes into the driver's static settings and into the tray's
  // script, and the two must agree for them to meet.
  const uint16_t port = test_support::FreeLoopbackPort();

  // The machine as the application finds it: versions file, static settings, and what
  // the stand-in tray is told when the driver starts it.
  test_support::WriteTauroVersionsFile();
  test_support::WriteAstrolabeStaticSettings(tray.string(), port);
  {
    FILE* file = std::fopen(script.string().c_str(), "w");
    // The options hold one per line. The limit of 60 set here is what lets the later runs at 25
    // and 40 Hz succeed and the one at 100 Hz fail, so change these numbers together.
    std::fprintf(file,
                 "--port %u\n--record %s\n--lifetime 120\n--tracker Tauro_123\n--pose-rate 50\n--max-rate 60\n"
                 "--on-connect NDI 7002 (Multi-Sided Probe)\n--on-connect NDI 7003 Multi-Sided Probe\n"
                 "--after SetProbeMode( CONTINUOUS )=NDI 5002 2 4\n",
                 static_cast<unsigned>(port), record.string().c_str());
    std::fclose(file);
  }
  // Set before Connect, which is where the driver starts the tray; the last argument replaces a
  // value already in the environment.
  setenv("LOCALISER_TOOLTRAY_SCRIPT", script.string().c_str(), 1);
  test_support::ButtonHandlerDouble::RegisterClass();
  Print("Astrolabe demo: data root " + root.string() + ", tray port " + std::to_string(port));

  // Registration has to precede the ProgID lookup and CoCreateInstance below, and is undone only
  // after the inner block has released its interfaces.
  RegisterAstrolabeClasses();
  // Sink and localiser are declared outside the block so that they outlive the driver, which is
  // handed plain pointers to both.
  demo::PrintingSink sink;
  demo::PrintingLocaliser localiser;
  {
    CLSID clsid{};
    ComPtr<ILocaliserDriverControl> driver;
    Print("> Create \"Zelto.Localiser.Optotrak.Driver.1\"");
    Step("CLSIDFromProgID", CLSIDFromProgID(u"Zelto.Localiser.Optotrak.Driver.1", clsid));
    Step("CoCreateInstance", CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ILocaliserDriverControl::kIid,
                                              reinterpret_cast<void**>(driver.ReleaseAndGetAddressOf())));
    // Everything below calls through this pointer, so the demo cannot go on without it; Step has
    // already printed the failing code.
    if (!driver) return 1;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    ComPtr<ILocaliserDriverData> data;
    uint32_t cookie = 0;
    Step("QueryInterface", driver.As(container));
    Step("FindConnectionPoint", container->FindConnectionPoint(kIidLocaliserDriverEvents, point.ReleaseAndGetAddressOf()));
    // Advising before Connect lets the sink print the state changes of connecting too. The cookie
    // identifies this subscription to Unadvise at the end.
    Step("Advise", point->Advise(&sink, &cookie));
    Step("QueryInterface", driver.As(data));
    // The value stays -1, which equals no named state, if GetState does not fill it in.
    auto state = [&] {
      int32_t value = -1;
      (void)driver->GetState(&value);
      return value;
    };
    // The call fills three records, but the demo looks only at the scanner's frame.
    auto latest = [&] {
      LocaliserFrameRecord probe{}, scanner{};
      LocaliserValueRecord tip{};
      (void)data->GetLatestData(&probe, &tip, &scanner, 0, nullptr, nullptr);
      return scanner;
    };

    Print("> Connect (the driver starts the tray and gives it 10 s)");
    Step("Connect", driver->Connect());
    // Polls the preview until the scanner frame's status is 0, for up to WaitFor's default of 20
    // seconds, which is longer than the 10 the tray is given to start.
    Expect(WaitFor([&] { return latest().Status == 0u; }), "no live pose in the preview");
    Print("  preview  latest " + Pose(latest()));

    Print("> Initialise: laser scanner, the tray's own clock, 25 Hz expected");
    ComBstr internal(test_support::AstrolabeMeasurementSettings(true, false).Str());
    ComBstr events(test_support::AstrolabeMeasurementEventSettings("Both").Str());
    // The expected rate and the restart come before Initialise, since the localiser is handed over
    // in that call and must be ready for its cycles.
    localiser.expectedFrequency = 25.0;
    localiser.Restart();
    Step("Initialise", driver->Initialise(internal.Get(), events.Get(), localiser.TriggerProperties(), &localiser));
    Print("  granted  trigger frequency up to " + std::to_string(localiser.maxFrequency) + " Hz");
    // Forty poses at 25 Hz take about 1.6 seconds, well inside the 20 second limit. At least one
    // button event must also have reached the sink.
    Expect(WaitFor([&] { return localiser.Count() >= 40 && sink.buttons.load() >= 1; }), "no poses or buttons");
    Print("> The button-event handler fires (2, 6) and (300, 3)");
    test_support::ButtonHandlerDouble* handler = test_support::ButtonHandlerDouble::Told().last.load();
    // The null test comes first, so Fire is called only on an existing handler; each call must
    // return 1 for the step to pass.
    Expect(handler != nullptr && handler->Fire(2, 6) == 1 && handler->Fire(300, 3) == 1, "the handler is not advised");
    Step("Disable", driver->Disable());

    Print("> Initialise: laser scanner, external clock at 40 Hz");
    ComBstr external(test_support::AstrolabeMeasurementSettings(true, true).Str());
    localiser.expectedFrequency = 40.0;
    // The wait below asks for 40 poses again and would pass at once on the first run's poses if
    // their count carried over.
    localiser.Restart();
    Step("Initialise", driver->Initialise(external.Get(), events.Get(), localiser.TriggerProperties(), &localiser));
    Expect(WaitFor([&] { return localiser.Count() >= 40; }), "no externally clocked poses");
    Step("Disable", driver->Disable());

    Print("> Initialise: external clock at 100 Hz, above what the tray can do");
    localiser.expectedFrequency = 100.0;
    localiser.offerConsumer = false;
    // Failure is the expected result here: any other code, S_OK included, marks the demo as
    // failed.
    Step("Initialise", driver->Initialise(external.Get(), events.Get(), localiser.TriggerProperties(), &localiser),
         DRIVER_E_FAILED);
    // Waits for the Error state instead of reading it once, so a state that changes slightly after
    // Initialise returns still counts. Resume is then called from that state.
    Expect(WaitFor([&] { return state() == kLocaliserError; }), "the driver is not in Error");
    Step("Resume", driver->Resume());

    Step("Disconnect", driver->Disconnect());
    // Unadvise follows Disconnect so that the sink still hears the events of disconnecting.
    Step("Unadvise", point->Unadvise(cookie));
    // The count covers the whole session: the refused 100 Hz run accounts for the single error,
    // and one more from any earlier step fails the demo.
    Expect(sink.errors.load() == 1, "one error expected, " + std::to_string(sink.errors.load()) + " received");
  }
  RevokeAstrolabeClasses();
  test_support::ButtonHandlerDouble::RevokeClass();
  // Ends the trays named in the record instead of leaving them to their 120 second lifetime. The
  // result is ignored, as a tray may already have exited.
  for (int pid : TrayPids(record)) (void)Platform::TerminateProcess(pid);
  Print(demo::g_ok ? "Astrolabe demo: every step as expected" : "Astrolabe demo: FAILED");
  return demo::g_ok ? 0 : 1;
}
