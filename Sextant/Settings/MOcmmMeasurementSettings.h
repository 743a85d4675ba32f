#pragma once
// What the client asks of one measurement, read from the "QVOcmmMeasurementSettings"
// element of Initialise's settings text (format version 1): the laser scanner or the
// tactile probe, and whether the client triggers the cycles.
#include <cstdint>

#include "BasicLib/MString.h"
#include "BasicLib/MTaggedSettingsList.h"

class MOcmmMeasurementSettings : public MTaggedSettingsListWithVer<MOcmmMeasurementSettings, uint32_t> {
 public:
  static constexpr uint32_t kVersion = 1;
  static const char16_t* RootElementName() { return u"QVOcmmMeasurementSettings"; }

  // Tactile, not triggered.
  MOcmmMeasurementSettings();
  // Every member, the two frequencies included.
  MOcmmMeasurementSettings(const MOcmmMeasurementSettings& other);
  MOcmmMeasurementSettings& operator=(const MOcmmMeasurementSettings& other);
  ~MOcmmMeasurementSettings() override = default;

  // Reads a client's settings text into this object: false when the element is missing,
  // or a member is missing or of another type. "Version" and both flags must be present.
  bool ReadFromText(const MString& text);

  bool Scanning = false;
  bool Triggering = false;
  // Not part of the text: both go to the server's set-up with the flags.
  double ScanningFrequency = 25.0;          // Hz
  double ExpectedTriggerFrequency = 0.0;    // Hz; set by the driver from the client's localiser
};
