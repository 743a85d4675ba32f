/*
 * Builds the control panel's document in two steps. A fixed table of elements is filled first,
 * from the driver's property document and the static settings file, and then written out row by
 * row. Rows without a source keep their empty text, so the document has the same elements in the
 * same order each time.
 */
#include "Astrolabe/Com/OptotrakControlData.h"

#include <string>

#include "Astrolabe/Driver/MOptotrakDriver.h"
#include "Astrolabe/Settings/MOptotrakDriverStaticSettings.h"
#include "Astrolabe/Settings/MOptotrakProperties.h"
#include "DeviceDriver/MPropertiesHelper.h"
#include "LocaliserShell/ChannelCommands.h"

namespace {

struct Element {
  // Name and type are borrowed string literals; only the text is owned and filled in later.
  const char16_t* name;
  const char16_t* type;
  MString text;
};

// A scanner has no tip to measure.
bool HasNoTipDiameter(const MString& probeType) { return probeType == u"Lumeda" || probeType == u"ScanTRAKII"; }

}  // namespace

MString BuildOptotrakControlData(MOptotrakDriver& driver) {
  MOptotrakDriverProperties driverProperties;
  MOptotrakDeviceProperties device;
  MString properties;
  const bool known = driver.GetProperties(driver, properties) == kDriverStatusDone;
  if (known) MPropertiesHelper(&driverProperties, &device).ReadXML(properties);

  MOptotrakDriverStaticSettings settings;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(MOptotrakDriverStaticSettings::GetDefaultFilePath(), nullptr);

  Element elements[] = {
      {u"Description", u"string", {}},     {u"DriverVersion", u"string", {}},      {u"UsbDriverVersion", u"string", {}},
      {u"TrackerType", u"string", {}},     {u"TrackerSN", u"string", {}},          {u"ProbeType", u"string", {}},
      {u"ProbeSN", u"string", {}},         {u"ProbeTip", u"string", {}},           {u"ProbeDiameter", u"string", {}},
      {u"ProbeCalibrationDate", u"string", {}}, {u"AmbiantLightCompensation", u"int", {}},
  };
  // These indexes follow the rows of the table above one for one; a row added or moved there needs
  // the same change here.
  enum { kDescription, kDriverVersion, kUsb, kTrackerType, kTrackerSn, kProbeType, kProbeSn, kProbeTip,
         kProbeDiameter, kCalibrationDate, kAmbientLight };
  if (known) {
    elements[kDescription].text = driverProperties.DisplayName;
    elements[kDriverVersion].text = driverProperties.DriverVersion;
    elements[kUsb].text = driverProperties.OptotrakUsbDriverVersion;
    // Tracker and probe are checked separately, so a missing probe leaves the tracker's rows
    // filled.
    if (device.OptotrakInfo.InfoValid) {
      elements[kTrackerType].text = device.DisplayName;
      elements[kTrackerSn].text = device.OptotrakInfo.SerialNumber;
    }
    const MOptotrakDeviceProperties::ProbeInfoSection& probe = device.ProbeInfo;
    if (probe.InfoValid) {
      elements[kProbeType].text = probe.Type;
      elements[kProbeSn].text = probe.ProbeName;
      elements[kProbeTip].text = probe.TipName;
      if (HasNoTipDiameter(probe.Type)) {
        elements[kProbeDiameter].text = u"-";
      } else {
        // The property document holds a radius and the panel shows a diameter: 1.5 becomes "3.0
        // mm".
        elements[kProbeDiameter].text.Format(u"%.1f mm", probe.Radius * 2.0);
      }
      // UpdateProbeInfo writes "-" when it finds no tip file; the date element then stays empty.
      if (!(probe.LastCalibration == u"-")) elements[kCalibrationDate].text = probe.LastCalibration;
    }
  } else {
    elements[kDriverVersion].text = u"error retrieving the driver properties";
  }
  // Filled outside the branches because it comes from the settings file, even when the driver gave
  // no properties.
  elements[kAmbientLight].text = MString(std::to_string(settings.BackGroundMode));

  ControlDataDocument document(u"OptotrakLocaliserCtrlData");
  for (const Element& element : elements) document.Add(element.name, element.text, element.type);
  return document.Text();
}
