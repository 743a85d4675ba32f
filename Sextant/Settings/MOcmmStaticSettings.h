#pragma once
// Sextant's static settings: where the measuring server is and how to reach it, and the
// triggering limits. "OcmmStaticSettings.mxml" in the "OCMM" settings folder, element
// "QVOcmmStaticSettings", format version 1; created with the defaults when missing.
#include <cstdint>
#include <map>

#include "BasicLib/MString.h"
#include "BasicLib/MTaggedSettingsList.h"
#include "DeviceDriver/MStaticSettingsBase.h"

// The triggering limits, nested in the static settings as "Triggering"; format version
// 3. A list written in version 1 holds MinTriggerFrequency alone, one in version 2
// also MaxTriggerFrequency; the others keep their defaults.
class MOcmmTriggeringSettings : public MTaggedSettingsListWithVer<MOcmmTriggeringSettings, uint32_t> {
 public:
  static constexpr uint32_t kVersion = 3;

  MOcmmTriggeringSettings();
  MOcmmTriggeringSettings(const MOcmmTriggeringSettings& other);
  MOcmmTriggeringSettings& operator=(const MOcmmTriggeringSettings& other);
  ~MOcmmTriggeringSettings() override = default;

  double MinTriggerFrequency;  // Hz; the lowest frequency granted
  double MaxTriggerFrequency;  // Hz; stored only: the server's maximum decides
  bool TriggerActiveState;
  uint32_t MinAssertTime_us;  // granted as the minimum pulse width
};

class MOcmmStaticSettings : public MTaggedSettingsListWithVer<MOcmmStaticSettings, uint32_t>,
                            public MLocalizerStaticSettingsBase<MOcmmStaticSettings> {
 public:
  static constexpr uint32_t kVersion = 1;

  static const char16_t* FolderName() { return u"OCMM"; }
  static const char16_t* FileName() { return u"OcmmStaticSettings.mxml"; }
  static const char16_t* RootElementName() { return u"QVOcmmStaticSettings"; }

  // The defaults, and the culture table of the four languages the server knows.
  MOcmmStaticSettings();
  // Copies and assignments carry the server values as they are (a language switch
  // already appended included) and the triggering limits; the culture table is never
  // copied: each object has the fixed one plus the cultures it was asked for itself.
  MOcmmStaticSettings(const MOcmmStaticSettings& other);
  MOcmmStaticSettings& operator=(const MOcmmStaticSettings& other);
  ~MOcmmStaticSettings() override = default;

  // "CorvexSettings.xml", the measuring server's settings archive, beside the static
  // settings file; raises as GetDefaultSettingsFolder.
  static MString GetCorvexSettingsFilePath();

  // Appends " -LANG=" and the culture's server language to CorvexCommandLineParameters,
  // in memory only, on every call. A culture the table lacks joins it with an empty
  // language, so the switch then ends with "=". The language comes from the table
  // only, never from the caller's text.
  void SetLocale(const MString& culture);

  MOcmmTriggeringSettings Triggering;
  MString CorvexPath;  // kept in the file; the server is started from its installed path
  MString CorvexCommandLineParameters;
  MString CorvexIPAddress;
  uint32_t ConnectionTimeoutMs;

 private:
  std::map<MString, MString, MStringLess> m_cultureLanguages;
};
