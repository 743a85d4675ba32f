/*
 * Translates the server's hardware configuration into the device document. The document is first
 * emptied, then filled from the probe lists, the tip, the cameras and the LED count. The order of
 * the steps decides which serial ends up as the active one: a connected Lumeda probe comes before
 * the one the server names, and a Stylon only fills a gap.
 */
#include "Sextant/Reports/DeviceReports.h"

#include <cstdlib>
#include <limits>
#include <string>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "Sextant/Cycles/MOcmmCommunicationCycleHandler.h"
#include "Sextant/Properties/MOcmmProperties.h"

namespace {

const char kClass[] = "MOcmmCommunication";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kNoRadius = -1.0;

MString Wide(const std::string& text) { return MString(text.c_str()); }

}  // namespace

void GetTipRadiusFromHardwareConfiguration(const CorvexHardwareConfiguration* configuration, double* radius,
                                           uint32_t* status) {
  static MDiagnosticsLocation location(kClass, "GetTipRadiusFromHardwareConfiguration");
  // Checked before anything is written, so a null for either output leaves the other unchanged.
  if (radius == nullptr || status == nullptr) RaiseRootError(location, nullptr, __LINE__, u"NullPointer");
  // The null test must stay first, since the tests after it read through the pointer. The tip
  // number is tested before the radius, so tip 12 reports no tip even if its radius is -1.
  if (configuration == nullptr || configuration->ConnectedStylonList.empty() ||
      configuration->ActiveProbeTipNumber == MOcmmDeviceProperties::kNoStylonTip) {
    *radius = kNaN;
    *status = kTipStatusNoTip;
  } else if (configuration->ActiveProbeTipRadius == kNoRadius) {
    *radius = kNaN;
    *status = kTipStatusNoRadius;
  } else {
    *radius = configuration->ActiveProbeTipRadius;
    *status = 0;
  }
}

void ClearDeviceProperties(const MString& buildNumber, MOcmmDeviceProperties& document) {
  document.ActiveProbeSerial = MString();
  document.ConnectedLumedaProbeSerial = MString();
  document.ConnectedStylonSerial = MString();
  document.Corvexversion = MString();
  document.StylonTipNumber = MOcmmDeviceProperties::kNoStylonTip;
  document.StylonTipRadius = kNaN;
  document.StylonTipStatus = kDocumentTipStatusNoTip;
  document.MaxScanningFrequency = 0.0;
  document.NumberOfLEDs = 0;
  // The version was emptied above, so an empty build number leaves it empty rather than keeping an
  // old one.
  if (!buildNumber.IsEmpty()) document.Corvexversion = buildNumber;
}

void GetDeviceProperties(const CorvexHardwareConfiguration* configuration, const MString& buildNumber,
                         MOcmmDeviceProperties& document) {
  static MDiagnosticsLocation location(kClass, "GetDeviceProperties");
  // Done before the null test, so without a configuration the caller still gets emptied probe
  // fields and the build number.
  ClearDeviceProperties(buildNumber, document);
  if (configuration == nullptr) return;
  if (configuration->ActiveProbeSerialNumber.empty() && configuration->ConnectedStylonList.empty() &&
      configuration->ConnectedLumedaProbeList.empty()) {
    ClearDeviceProperties(buildNumber, document);
    // The sentence takes the place of a serial number, so code that reads this field must not
    // expect a serial in every case. Cameras and LEDs are not filled in on this path.
    document.ActiveProbeSerial = MString(u"No probe connected.");
    return;
  }

  const std::string& active = configuration->ActiveProbeSerialNumber;
  document.ActiveProbeSerial = Wide(active);
  const size_t dash = active.find('-');
  // A dash at the very end has no number after it and is skipped. A serial "123-45" logs 45, and
  // text that is not a number logs 0.
  if (dash != std::string::npos && dash + 1 < active.size()) {
    // The number after the dash is only worth a trace.
    location.LogTimingPoint(static_cast<int32_t>(std::strtol(active.c_str() + dash + 1, nullptr, 10)), 0);
  }

  if (!configuration->ConnectedLumedaProbeList.empty()) {
    document.ConnectedLumedaProbeSerial = Wide(configuration->ConnectedLumedaProbeList.front());
    // Replaces the serial the server named. It must run before the Stylon step, which takes over
    // only if this field is still empty.
    document.ActiveProbeSerial = document.ConnectedLumedaProbeSerial;
    // Set only with a Lumeda probe connected; otherwise the 0 from clearing stays.
    document.MaxScanningFrequency = configuration->MaxScanningRateInHz;
  }
  if (!configuration->ConnectedStylonList.empty()) {
    document.ConnectedStylonSerial = Wide(configuration->ConnectedStylonList.front());
    if (document.ActiveProbeSerial.IsEmpty()) document.ActiveProbeSerial = document.ConnectedStylonSerial;
    // Skipped without a Stylon, which leaves tip 12, a NaN radius and the no-tip status from
    // clearing.
    GetTipRadiusFromHardwareConfiguration(configuration, &document.StylonTipRadius, &document.StylonTipStatus);
    document.StylonTipNumber = configuration->ActiveProbeTipNumber;
    document.ToolStatus = document.StylonTipStatus;
  }
  // Cameras "A1" and "B2" add "A1 B2 ", trailing space included.
  for (const std::string& camera : configuration->ConnectedCameraSerialNumbers) {
    document.ConnectedCameras += Wide(camera);
    document.ConnectedCameras += u' ';
  }
  document.NumberOfLEDs = static_cast<int32_t>(configuration->TotalNumberOfLeds);
  if (!buildNumber.IsEmpty()) document.Corvexversion = buildNumber;
}
