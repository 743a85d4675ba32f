// What a client hands to Sextant's Initialise, through the driver itself over an engine
// that stands in for the measuring server (maximum 120 Hz): the expected trigger
// frequency (the input's first 8 bytes, a double), the measurement settings text and,
// after a 0 byte, the measurement-event settings text. Either the measurement starts
// with settings that keep the frequency as given, inside [25, 120] when scanning with
// triggers, and the fixed grants; or it is refused with one of the driver's own codes
// and the driver keeps the settings it had (the event settings are refused by the
// measurement-event helper, after the start). Between inputs the driver goes back to Idle.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "BasicLib/MException.h"
#include "DeviceDriver/IDeviceDriverDisconnector.h"
#include "DeviceDriver/IDeviceDriverEventSender.h"
#include "Platform/Text/Utf.h"
#include "Sextant/Driver/MOcmmDriver.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;

constexpr double kServerMaximum = 120.0;

class Engine : public IOcmmCommunication {
 public:
  void Connect(const MOcmmStaticSettings&, IOcmmDeviceEventConsumer*) override {}
  void Disconnect() override {}
  void StartMeasurement(const MOcmmMeasurementSettings& settings, ICycleSinkSamplingTool*,
                        ICycleSinkSamplingTool*) override {
    started = settings;
    ++starts;
  }
  void StopMeasurement() override {}
  void Abort() override {}
  double GetMaxScanningFrequency() override { return kServerMaximum; }
  uint32_t GetTotalNumberOfLEDs() override { return 0; }

  MOcmmMeasurementSettings started;
  int starts = 0;
};

// Only the last error's root code matters here.
class Events : public IDeviceDriverEventSender {
 public:
  void SendButtonEvent(uint8_t, uint32_t) override {}
  void SendError(const MException& e) override {
    lastRoot = e.GetErrorCount() > 0 ? Platform::Utf16ToUtf8(e.GetError(0)->GetCode().Str()) : std::string();
  }
  bool SendStatusMessage(const MString&) override { return true; }
  void SendStateChange(uint32_t) override {}
  void SendMeasurementEvent(uint32_t, uint32_t) override {}
  void SendDeviceChange(const MString&, const MString&) override {}

  std::string lastRoot;
};

class NoDisconnector : public IDeviceDriverDisconnector {
 public:
  void Disconnect() override {}
};

struct Connected {
  Connected() {
    // The driver's static settings go below the process's private storage root, made
    // first so that it goes only after the driver.
    (void)fuzz_support::StorageRoot::Path();
    driver = std::make_unique<MOcmmDriver>(&events, std::make_shared<NoDisconnector>(), nullptr,
                                           [this](const MOcmmCommunicationWiring&) {
                                             auto made = std::make_unique<Engine>();
                                             engine = made.get();
                                             return made;
                                           });
    Check(driver->Connect() == 0, "the driver connects");
  }

  Events events;
  Engine* engine = nullptr;
  std::unique_ptr<MOcmmDriver> driver;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Connected connected;
  MOcmmDriver& driver = *connected.driver;
  double expected = 0.0;
  if (size < sizeof expected) return 0;
  std::memcpy(&expected, data, sizeof expected);
  const std::string_view rest = fuzz_support::Bytes(data + sizeof expected, size - sizeof expected);
  const size_t split = rest.find('\0');
  const MString settings = fuzz_support::Text(rest.substr(0, split));
  const MString eventSettings =
      split == std::string_view::npos ? MString() : fuzz_support::Text(rest.substr(split + 1));

  const int startsBefore = connected.engine->starts;
  // A refusal after the start (unreadable event settings) leaves the driver in Error
  // with the started settings, which the Resume below does not drop.
  const MOcmmMeasurementSettings* settingsBefore = driver.GetMeasurementSettings();
  MTriggerProperties granted;
  const uint32_t status = driver.Initialise(settings, eventSettings, expected, granted, nullptr);
  if (status == 0) {
    const MOcmmMeasurementSettings& started = connected.engine->started;
    Check(connected.engine->starts == startsBefore + 1, "an accepted measurement starts once");
    Check(started.ExpectedTriggerFrequency == expected ||
              (std::isnan(expected) && std::isnan(started.ExpectedTriggerFrequency)),
          "the frequency is kept as given");
    if (started.Scanning && started.Triggering) {
      Check(25.0 <= expected && expected <= kServerMaximum, "a triggered scan runs inside the granted range");
    }
    Check(granted.MaxTriggerFrequency == kServerMaximum && granted.MinTriggerFrequency == 25.0 &&
              granted.MaxReconstructedPositions == 1 && granted.TriggerActiveState == 1 &&
              granted.MinPulseWidth == 4000,
          "the grants are the server's maximum and the static limits");
    Check(driver.Disable() == 0, "an accepted measurement can be disabled");
    return 0;
  }
  const std::string& root = connected.events.lastRoot;
  Check(status == 4, "a refusal is a failure status");
  const bool settingsRefused = root == "MOcmmDriver.ParseMeasurementSettings:ReadFailed" ||
                               root == "MOcmmDriver.ParseMeasurementSettings:TriggerFrequencyNotSupported";
  if (settingsRefused) {
    Check(connected.engine->starts == startsBefore, "settings that were refused never start");
    Check(driver.GetMeasurementSettings() == settingsBefore, "refused settings are not kept");
  } else {
    // Anything else is the event settings, which are read after the start.
    Check(connected.engine->starts == startsBefore + 1, "only the event settings are refused after the start");
  }
  if (driver.GetState() == MDeviceDriver::kReady) Check(driver.Disable() == 0, "a started measurement can be disabled");
  Check(driver.Resume() == 0, "the driver resumes");
  return 0;
}
