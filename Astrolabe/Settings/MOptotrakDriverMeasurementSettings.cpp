/*
 * Holds the settings of a measurement and reads and writes them as tagged values. Scanning and
 * triggering go through the base class's setting list, while the thread priority is handled
 * separately after it, because it may be absent. The expected trigger frequency and its changed
 * flag are copied with the object but not written out here.
 */
#include "Astrolabe/Settings/MOptotrakDriverMeasurementSettings.h"

namespace {
constexpr char16_t kPriorityTag[] = u"AcquisitionThreadPriority";
}

MOptotrakDriverMeasurementSettings::MOptotrakDriverMeasurementSettings(bool scanning, bool triggering)
    : MTaggedSettingsListWithVer<MOptotrakDriverMeasurementSettings, uint32_t>(kVersion),
      Scanning(scanning),
      Triggering(triggering),
      AcquisitionThreadPriority(triggering ? 15 : 0) {
  using S = MOptotrakDriverMeasurementSettings;
  AddSetting(kVersion, &S::Scanning, u"Scanning");
  AddSetting(kVersion, &S::Triggering, u"Triggering");
}

MOptotrakDriverMeasurementSettings::MOptotrakDriverMeasurementSettings(const MOptotrakDriverMeasurementSettings& other)
    : MTaggedSettingsListWithVer<MOptotrakDriverMeasurementSettings, uint32_t>(other) {
  *this = other;
}

// Copies member values without calling the base assignment. A new member must be added here by
// hand, or the copy constructor, which ends in this operator, loses it too.
MOptotrakDriverMeasurementSettings& MOptotrakDriverMeasurementSettings::operator=(
    const MOptotrakDriverMeasurementSettings& other) {
  Scanning = other.Scanning;
  Triggering = other.Triggering;
  AcquisitionThreadPriority = other.AcquisitionThreadPriority;
  TriggerActiveState = other.TriggerActiveState;
  m_expectedTriggerFrequency = other.m_expectedTriggerFrequency;
  m_expectedTriggerFrequencyChanged = other.m_expectedTriggerFrequencyChanged;
  return *this;
}

bool MOptotrakDriverMeasurementSettings::ReadVersion(const MFilerTaggedPair& pair,
                                                     const MOptotrakDriverMeasurementSettings& defaults,
                                                     uint32_t version) {
  const uint16_t defaultPriority = defaults.AcquisitionThreadPriority;  // `defaults` may be this object
  if (!MTaggedSettingsListWithVer::ReadVersion(pair, defaults, version)) return false;
  // Older clients leave the priority out; it is optional in every version.
  MTaggedSettingsDetail::ReadMember(pair, kPriorityTag, AcquisitionThreadPriority, defaultPriority);
  return true;
}

bool MOptotrakDriverMeasurementSettings::Write(const MFilerTaggedPair& pair) const {
  // The list's result is kept first so that the priority is still written after a failure there.
  const bool listed = MTaggedSettingsListWithVer::Write(pair);
  return MTaggedSettingsDetail::WriteValue(pair, kPriorityTag, AcquisitionThreadPriority) && listed;
}

void MOptotrakDriverMeasurementSettings::SetExpectedTriggerFrequency(double frequency) {
  // The comparison is exact and the flag is not cleared here: 50 after 50 changes nothing, while
  // going from 50 to 60 and back to 50 leaves it set.
  if (frequency == m_expectedTriggerFrequency) return;
  m_expectedTriggerFrequency = frequency;
  m_expectedTriggerFrequencyChanged = true;
}
