/*
 * Holds one measurement's flags and frequencies, registering only the two flags as text settings,
 * so that reading a client's text leaves the frequencies alone.
 */
#include "Sextant/Settings/MOcmmMeasurementSettings.h"

#include "BasicLib/MTaggedSettingsText.h"

MOcmmMeasurementSettings::MOcmmMeasurementSettings()
    : MTaggedSettingsListWithVer<MOcmmMeasurementSettings, uint32_t>(kVersion) {
  using S = MOcmmMeasurementSettings;
  AddSetting(kVersion, &S::Scanning, u"Scanning");
  AddSetting(kVersion, &S::Triggering, u"Triggering");
}

MOcmmMeasurementSettings::MOcmmMeasurementSettings(const MOcmmMeasurementSettings& other)
    : MTaggedSettingsListWithVer<MOcmmMeasurementSettings, uint32_t>(other) {
  *this = other;
}

// The copy constructor relies on this too, so a new member must be added here or copies will lose
// it.
MOcmmMeasurementSettings& MOcmmMeasurementSettings::operator=(const MOcmmMeasurementSettings& other) {
  Scanning = other.Scanning;
  Triggering = other.Triggering;
  ScanningFrequency = other.ScanningFrequency;
  ExpectedTriggerFrequency = other.ExpectedTriggerFrequency;
  return *this;
}

bool MOcmmMeasurementSettings::ReadFromText(const MString& text) {
  return ReadSettingsText(text, RootElementName(), *this);
}
