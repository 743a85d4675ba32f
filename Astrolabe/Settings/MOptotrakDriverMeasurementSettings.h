#pragma once
// What the client asks of one measurement, read from the "AstrolabeMeasurementSettings"
// element of Initialise's settings text (format version 1): the laser scanner or the
// tactile probe, the tray's external clock or its own, and how urgent the acquisition
// thread is.
#include <cstdint>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"
#include "BasicLib/MTaggedSettingsList.h"

class MOptotrakDriverMeasurementSettings
    : public MTaggedSettingsListWithVer<MOptotrakDriverMeasurementSettings, uint32_t> {
 public:
  static constexpr uint32_t kVersion = 1;
  static const char16_t* RootElementName() { return u"AstrolabeMeasurementSettings"; }

  // The priority defaults to 15 with an external clock, else to 0.
  MOptotrakDriverMeasurementSettings(bool scanning, bool triggering);
  MOptotrakDriverMeasurementSettings(const MOptotrakDriverMeasurementSettings& other);
  MOptotrakDriverMeasurementSettings& operator=(const MOptotrakDriverMeasurementSettings& other);
  ~MOptotrakDriverMeasurementSettings() override = default;

  // Scanning and Triggering must be present; a missing AcquisitionThreadPriority keeps
  // its default.
  bool ReadVersion(const MFilerTaggedPair& pair, const MOptotrakDriverMeasurementSettings& defaults,
                   uint32_t version) override;
  bool Write(const MFilerTaggedPair& pair) const override;

  // Only a different value counts as a change.
  void SetExpectedTriggerFrequency(double frequency);
  double GetExpectedTriggerFrequency() const { return m_expectedTriggerFrequency; }
  bool IsExpectedTriggerFrequencyChanged() const { return m_expectedTriggerFrequencyChanged; }

  bool Scanning;
  bool Triggering;
  uint16_t AcquisitionThreadPriority;  // percentage
  // Not part of the text: the driver copies the static setting into it.
  bool TriggerActiveState = true;

 private:
  double m_expectedTriggerFrequency = 0.0;
  bool m_expectedTriggerFrequencyChanged = false;
};
