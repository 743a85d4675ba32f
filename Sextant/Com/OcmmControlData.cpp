/*
 * Turns the driver's properties document into the short control document: the request's answer is
 * parsed into property objects, formatted into one text per element and written out in a single
 * loop. Because that loop runs for success and failure alike, the elements and their order do not
 * depend on the status.
 */
#include "Sextant/Com/OcmmControlData.h"

#include <cmath>

#include "DeviceDriver/MDeviceDriver.h"
#include "DeviceDriver/MPropertiesHelper.h"
#include "LocaliserShell/ChannelCommands.h"
#include "Sextant/Properties/MOcmmProperties.h"

namespace {

// These values index both kNames and the texts, so a new element needs the same place in both
// lists.
enum Element { kDescription, kDriverVersion, kCorvexVersion, kCameraSn, kLumedaSn, kMaxScanRate, kStylonSn,
               kStylonTn, kStylonTd, kNumberOfLeds, kElementCount };

constexpr const char16_t* kNames[kElementCount] = {
    u"Description", u"DriverVersion", u"CorvexVersion", u"CameraSN",  u"LumedaSN",
    u"MaxScanRate", u"StylonSN",      u"StylonTN",      u"StylonTD", u"NumberOfLeds",
};

MString TextOrDash(const MString& text) { return text.IsEmpty() ? MString(u"-") : text; }

}  // namespace

MString OcmmControlDataFromProperties(uint32_t status, const MString& propertiesDocument) {
  MString texts[kElementCount];
  if (status == kDriverStatusDone) {
    MOcmmDriverProperties driver;
    MOcmmDeviceProperties device;
    MPropertiesHelper(&driver, &device).ReadXML(propertiesDocument);
    // Numbers from kNoStylonTip upwards mean that no tip is present; tip number and diameter then
    // both show a dash.
    const bool hasTip = device.StylonTipNumber < MOcmmDeviceProperties::kNoStylonTip;
    texts[kDescription] = driver.DisplayName;
    texts[kDriverVersion] = driver.DriverVersion;
    texts[kCorvexVersion] = device.Corvexversion;
    texts[kCameraSn] = TextOrDash(device.ConnectedCameras);
    texts[kLumedaSn] = TextOrDash(device.ConnectedLumedaProbeSerial);
    texts[kMaxScanRate] = FormatOrDash(device.MaxScanningFrequency > 0.1, u"%0.0f Hz", device.MaxScanningFrequency);
    texts[kStylonSn] = TextOrDash(device.ConnectedStylonSerial);
    texts[kStylonTn] = FormatOrDash(hasTip, u"%d", device.StylonTipNumber);
    // The property holds a radius but the element shows a diameter: 1.5 becomes "3.0 mm". A NaN
    // radius gives a dash even when the tip number is known.
    texts[kStylonTd] =
        FormatOrDash(hasTip && !std::isnan(device.StylonTipRadius), u"%0.1f mm", device.StylonTipRadius * 2.0);
    texts[kNumberOfLeds] = FormatOrDash(device.NumberOfLEDs != 0, u"%d", device.NumberOfLEDs);
  } else {
    texts[kDriverVersion] = MString(u"error retrieving the driver properties");
  }
  ControlDataDocument document(u"OcmmLocaliserCtrlData");
  for (int i = 0; i < kElementCount; ++i) document.Add(kNames[i], texts[i]);
  return document.Text();
}

MString BuildOcmmControlData(IDeviceDriverControl& driver, IPropertyStoreRead& store) {
  MString properties;
  const uint32_t status = driver.GetProperties(store, properties);
  return OcmmControlDataFromProperties(status, properties);
}
