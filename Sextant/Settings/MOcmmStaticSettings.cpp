/*
 * Sets the defaults of the static settings and of the triggering limits nested in them, and
 * registers their members by name and format version. Copying goes through CopyFrom, while the
 * culture table is built afresh for each new object. SetLocale uses that table to extend the
 * server's command line in memory.
 */
#include "Sextant/Settings/MOcmmStaticSettings.h"

namespace {

constexpr char16_t kCorvexSettingsFileName[] = u"CorvexSettings.xml";

std::map<MString, MString, MStringLess> FixedCultureLanguages() {
  return {{u"en-US", u"English"}, {u"fr-FR", u"Francais"}, {u"de-DE", u"Deutsch"}, {u"ja-JP", u"Japanese"}};
}

}  // namespace

// ---- MOcmmTriggeringSettings ----

MOcmmTriggeringSettings::MOcmmTriggeringSettings()
    : MTaggedSettingsListWithVer<MOcmmTriggeringSettings, uint32_t>(kVersion),
      MinTriggerFrequency(25.0),
      MaxTriggerFrequency(78.0),
      TriggerActiveState(true),
      MinAssertTime_us(4000) {
  using S = MOcmmTriggeringSettings;
  // Each version's list in file order: a member exists from the version that added it.
  for (uint32_t version = 1; version <= kVersion; ++version) {
    // Version 1 registers one member, version 2 two and version 3 all four. A new member needs a
    // higher kVersion and its own condition, or the lists of older versions would change.
    AddSetting(version, &S::MinTriggerFrequency, u"MinTriggerFrequency");
    if (version >= 2) AddSetting(version, &S::MaxTriggerFrequency, u"MaxTriggerFrequency");
    if (version >= 3) {
      AddSetting(version, &S::TriggerActiveState, u"TriggerActiveState");
      AddSetting(version, &S::MinAssertTime_us, u"MinAssertTime_us");
    }
  }
}

MOcmmTriggeringSettings::MOcmmTriggeringSettings(const MOcmmTriggeringSettings& other)
    : MTaggedSettingsListWithVer<MOcmmTriggeringSettings, uint32_t>(other) {
  CopyFrom(&other);
}

MOcmmTriggeringSettings& MOcmmTriggeringSettings::operator=(const MOcmmTriggeringSettings& other) {
  if (this != &other) CopyFrom(&other);
  return *this;
}

// ---- MOcmmStaticSettings ----

MOcmmStaticSettings::MOcmmStaticSettings()
    : MTaggedSettingsListWithVer<MOcmmStaticSettings, uint32_t>(kVersion),
      CorvexPath(u"C:\\Corvex\\bin\\Corvex.exe"),
      CorvexCommandLineParameters(u"-nosplash -CTRL=tcpserver"),
      CorvexIPAddress(u"127.0.0.1"),
      ConnectionTimeoutMs(15000),
      m_cultureLanguages(FixedCultureLanguages()) {
  using S = MOcmmStaticSettings;
  // The culture table is not registered, so it is no part of the stored settings.
  AddSetting(kVersion, &S::Triggering, u"Triggering");
  AddSetting(kVersion, &S::CorvexPath, u"CorvexPath");
  AddSetting(kVersion, &S::CorvexCommandLineParameters, u"CorvexCommandLineParameters");
  AddSetting(kVersion, &S::CorvexIPAddress, u"CorvexIPAddress");
  AddSetting(kVersion, &S::ConnectionTimeoutMs, u"ConnectionTimeoutMs");
}

MOcmmStaticSettings::MOcmmStaticSettings(const MOcmmStaticSettings& other)
    : MTaggedSettingsListWithVer<MOcmmStaticSettings, uint32_t>(other),
      MLocalizerStaticSettingsBase<MOcmmStaticSettings>(other),
      m_cultureLanguages(FixedCultureLanguages()) {
  CopyFrom(&other);
}

MOcmmStaticSettings& MOcmmStaticSettings::operator=(const MOcmmStaticSettings& other) {
  if (this != &other) CopyFrom(&other);
  return *this;
}

// Plain concatenation: the folder has to end with its separator already.
MString MOcmmStaticSettings::GetCorvexSettingsFilePath() { return GetDefaultSettingsFolder() + kCorvexSettingsFileName; }

void MOcmmStaticSettings::SetLocale(const MString& culture) {
  // A culture the table lacks gets no language; the table itself stays fixed.
  const auto found = m_cultureLanguages.find(culture);
  // With the default parameters, de-DE gives "-nosplash -CTRL=tcpserver -LANG=Deutsch". A second
  // call adds a second switch instead of replacing the first.
  CorvexCommandLineParameters += u" -LANG=";
  if (found != m_cultureLanguages.end()) CorvexCommandLineParameters += found->second;
}
