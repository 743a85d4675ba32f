// A measuring application's view of Sextant: it creates the driver object by its
// ProgID, advises its event sink and drives it through its COM interfaces (connect, a
// tactile measurement with the application's cycle consumer, disable, disconnect)
// against the stand-in measuring server, which the driver finds installed and starts
// itself, and prints what the application receives: the COM events (state changes,
// buttons, scan lines, device changes, errors), the poses its cycle consumer is given
// and the latest data.
//
//   SextantDemo <stand-in server program> <seed CorvexSettings.xml> <server settings text>
//                [<hardware configuration text>]
//
// The server settings text is what the stand-in reports as its settings; the hardware
// configuration, when given, it reports right after the driver connects.
// Everything it stores goes below LOCALISER_ROOT (scripts/demo sets a fresh folder);
// the stand-in runs on the fixed Corvex ports, so scripts/demo runs it in a private
// network namespace. Exits 0 when every step did what a measuring application
// expects, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MException.h"
#include "Platform/Com/ComClassTable.h"
#include "Platform/Files/Folders.h"
#include "Sextant/Com/CSextantModule.h"
#include "Sextant/Com/OcmmComInterfaces.h"
#include "examples/DemoSupport/DemoOutput.h"
#include "examples/DemoSupport/PrintingLocaliser.h"
#include "tests/support/SextantSetup.h"

namespace {

using demo::Expect;
using demo::Pose;
using demo::Print;
using demo::Step;
using demo::WaitFor;

// The machine as the application finds it: the server's installation (the stand-in,
// with the options file beside it that tells it what to do once the driver holds it),
// the server's settings file, and the driver's static settings.
bool PrepareMachine(const std::string& server, const std::string& seed, const std::string& serverSettings,
                    const std::string& configuration) {
  if (!test_support::PlaceCorvexSettings(seed)) return false;
  const std::filesystem::path root = Platform::DataRoot();
  const std::filesystem::path script = root / "corvex.script";
  // Cycles for every group the driver subscribes to. A button code is the server's
  // button times four plus the event; with the Stylon probe the configuration names,
  // server button 1 is the client's button 0, server button 0 its button 1 and server
  // button 6 its button 2. Button 0 pressed long and let go (a scan line with the
  // default grouping), then short clicks of buttons 0, 1 and 2. While the tactile
  // measurement runs, the Down of button 0 reaches nobody: four buttons arrive.
  std::ofstream(script) << "cycles rate 50 pose 10 20 30 1 0 0 0 1 0 0 0 1\n"
                           "after 3000 push 1553 4\n"
                           "after 100 push 1553 6\n"
                           "after 600 push 1553 7\n"
                           "after 400 push 1553 4\n"
                           "after 100 push 1553 5\n"
                           "after 300 push 1553 0\n"
                           "after 100 push 1553 1\n"
                           "after 300 push 1553 25\n";
  if (!std::filesystem::exists(script)) return false;
  std::vector<std::string> options = {"--script",          script.string(),
                                      "--record",          (root / "corvex-record.txt").string(),
                                      "--lifetime",        "120",
                                      "--settings",        serverSettings,
                                      "--received-settings", (root / "corvex-received.xml").string()};
  if (!configuration.empty()) options.insert(options.end(), {"--device-change", configuration});
  if (!test_support::InstallCorvexStandIn(server, options)) return false;
  test_support::StandInStaticSettings().WriteToFile(MOcmmStaticSettings::GetDefaultFilePath());
  return true;
}

// The "QVOcmmMeasurementSettings" of a tactile measurement on the server's own clock.
ComBstr TactileSettings() {
  return ComBstr(
      u"<MFilerTaggedXml><QVOcmmMeasurementSettings><Version type=\"uint\">1</Version>"
      u"<Scanning type=\"bool\">0</Scanning><Triggering type=\"bool\">0</Triggering>"
      u"</QVOcmmMeasurementSettings></MFilerTaggedXml>");
}

// Scan lines by long presses, single clicks as buttons.
ComBstr EventSettings() {
  return ComBstr(
      u"<MFilerTaggedXml><MeasurementEventSettings><Version type=\"uint\">1</Version>"
      u"<Grouping type=\"string\">Both</Grouping></MeasurementEventSettings></MFilerTaggedXml>");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || std::getenv("LOCALISER_ROOT") == nullptr) {
    std::fprintf(stderr,
                 "usage: LOCALISER_ROOT=<folder> SextantDemo <stand-in server program> <CorvexSettings.xml> "
                 "<server settings text> [<hardware configuration text>]\n");
    return 2;
  }
  try {
    if (!PrepareMachine(argv[1], argv[2], argv[3], argc == 5 ? argv[4] : "")) {
      std::fprintf(stderr, "SextantDemo: the installation could not be written below %s\n",
                   Platform::DataRoot().c_str());
      return 2;
    }
  } catch (const MException& e) {
    std::fprintf(stderr, "SextantDemo: %s\n",
                 Platform::Utf16ToUtf8(MErrorFormatter::GetInstance().Format(e).Str()).c_str());
    return 2;
  }
  Print("Sextant demo: data root " + Platform::DataRoot() + ", server " + argv[1]);

  RegisterSextantClasses();
  demo::PrintingSink sink;
  demo::PrintingLocaliser localiser;
  int latestPoses = 0;
  {
    CLSID clsid{};
    ComPtr<ILocaliserDriverControl> driver;
    Print("> Create \"Zelto.Localiser.Ocmm.Driver.1\"");
    Step("CLSIDFromProgID", CLSIDFromProgID(u"Zelto.Localiser.Ocmm.Driver.1", clsid));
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
    auto latest = [&] {
      LocaliserFrameRecord tool{}, mount{};
      LocaliserValueRecord tip{};
      (void)data->GetLatestData(&tool, &tip, &mount, 0, nullptr, nullptr);
      return tool;
    };

    Print("> Connect (the driver starts the installed server)");
    Step("Connect", driver->Connect());

    Print("> Initialise: tactile probe, the server's own clock, scan lines by long presses");
    const ComBstr settings = TactileSettings();
    const ComBstr events = EventSettings();
    Step("Initialise", driver->Initialise(settings.Get(), events.Get(), localiser.TriggerProperties(), &localiser));
    Print("  granted  trigger frequency " + std::to_string(localiser.minFrequency) + " to " +
          std::to_string(localiser.maxFrequency) + " Hz");
    Expect(WaitFor([&] {
             return localiser.Count() >= 50 && sink.buttons.load() >= 4 && sink.measurementEvents.load() >= 2;
           }),
           "not every pose, button and scan line arrived");
    const LocaliserFrameRecord pose = latest();
    if (pose.Status == 0u) ++latestPoses;
    Print("  latest   " + Pose(pose));

    Step("Disable", driver->Disable());
    Step("Disconnect", driver->Disconnect());
    Step("Unadvise", point->Unadvise(cookie));
  }
  RevokeSextantClasses();
  Expect(localiser.Count() >= 1 && latestPoses >= 1, "no pose received");
  Expect(sink.buttons.load() >= 1, "no button received");
  Expect(sink.errors.load() == 0, std::to_string(sink.errors.load()) + " errors received");
  Print(demo::g_ok ? "Sextant demo: every step as expected" : "Sextant demo: FAILED");
  return demo::g_ok ? 0 : 1;
}
