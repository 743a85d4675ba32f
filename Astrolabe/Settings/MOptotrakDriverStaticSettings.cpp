/*
 * Fills the settings with built-in defaults and registers each member under its tag with the base
 * list. The registrations are member pointers, so they refer to whichever object the list is
 * working on, not to one instance. Copy construction and assignment both leave the values to
 * CopyFrom.
 */
#include "Astrolabe/Settings/MOptotrakDriverStaticSettings.h"

MOptotrakDriverStaticSettings::MOptotrakDriverStaticSettings()
    : MTaggedSettingsListWithVer<MOptotrakDriverStaticSettings, uint32_t>(kVersion),
      TooltrayPath(u"C:\\Program Files\\NDI\\Portable CMM\\ToolTray\\ndtooltray.exe"),
      TooltrayIP(u"127.0.0.1"),
      TooltrayPort(6776),
      Logfile(u""),
      TriggerActiveState(false),
      MinAssertTime_us(1000),
      MaxReconstructedPositions(1),
      MaxTriggerFrequency(80.0),
      MinTriggerFrequency(21.0),
      BackGroundMode(3) {
  using S = MOptotrakDriverStaticSettings;
  // The order of these calls is the order in the file, and the tags are what a stored file is
  // matched by.
  AddSetting(kVersion, &S::TooltrayPath, u"TooltrayPath");
  AddSetting(kVersion, &S::TooltrayIP, u"TooltrayIP");
  AddSetting(kVersion, &S::TooltrayPort, u"TooltrayPort");
  AddSetting(kVersion, &S::Logfile, u"Logfile");
  AddSetting(kVersion, &S::TriggerActiveState, u"TriggerActiveState");
  AddSetting(kVersion, &S::MinAssertTime_us, u"MinAssertTime_us");
  AddSetting(kVersion, &S::MaxReconstructedPositions, u"MaxReconstructedPositions");
  AddSetting(kVersion, &S::MaxTriggerFrequency, u"MaxTriggerFrequency");
  AddSetting(kVersion, &S::MinTriggerFrequency, u"MinTriggerFrequency");
  AddSetting(kVersion, &S::BackGroundMode, u"BackGroundMode");
}

MOptotrakDriverStaticSettings::MOptotrakDriverStaticSettings(const MOptotrakDriverStaticSettings& other)
    : MTaggedSettingsListWithVer<MOptotrakDriverStaticSettings, uint32_t>(other),
      MLocalizerStaticSettingsBase<MOptotrakDriverStaticSettings>(other) {
  // No member is in the initialiser list, so the numbers and the flag are indeterminate until this
  // call.
  CopyFrom(&other);
}

MOptotrakDriverStaticSettings& MOptotrakDriverStaticSettings::operator=(const MOptotrakDriverStaticSettings& other) {
  if (this != &other) CopyFrom(&other);
  return *this;
}
