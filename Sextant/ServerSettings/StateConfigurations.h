#pragma once
// What each state of the communication engine asks of the server's settings: the
// toolbar, the Stylon's switches, the active probe and, for the laser scanner, the
// trigger periods.
//
// Toolbar presets: A for a measurement without external trigger, B with it. Every
// `_AL` word of a preset is 192, the word that marks a value the driver sets.
#include <cstdint>
#include <functional>

#include "CorvexLib/Settings/CToolbarConfig.h"

class CorvexSettings;
class MOcmmMeasurementSettings;

inline constexpr int32_t kDriverSetWord = 192;

CToolbarConfig InactiveToolbarPreset();
CToolbarConfig ActiveTactileToolbarPreset(bool triggered);
CToolbarConfig ActiveScanningToolbarPreset(bool triggered);

// External trigger at `expectedFrequency` Hz with the cameras' grey zone of
// `greyZoneLength` µs: the period the server triggers with, truncated to whole µs.
// Raises "MOcmmCommunicationStateActiveScanning.ConfigureCorvexSettings:
// InvalidTriggerPeriod" (`expectedTriggerFrequency`, `greyZoneLength`) when the
// frequency is not above 0 or the grey zone leaves no period.
int32_t ExternalTriggerCyclePeriodUs(double expectedFrequency, int32_t greyZoneLength);
// The internal trigger period at `scanningFrequency` Hz, truncated to whole µs.
int32_t InternalTriggerCyclePeriodUs(double scanningFrequency);

// The settings a connected, idle server gets. Always reports a change.
bool ConfigureInactiveCorvexSettings(CorvexSettings& settings);

// Whether a tactile configuration has run yet in this process: the first one switches
// the server's probe reuse off once.
class MFirstTactileConfiguration {
 public:
  // True the first time only.
  bool Take();
  // The mark of the process.
  static MFirstTactileConfiguration& Process();

 private:
  bool m_taken = false;
};

// The tactile measurement's settings. Keeps its presets: once a measurement without
// trigger found fewer than two cameras, the preset's Start button stays off.
class MActiveTactileConfigurator {
 public:
  explicit MActiveTactileConfigurator(MFirstTactileConfiguration& first = MFirstTactileConfiguration::Process());

  // `groupingMode` is the measurement-event grouping (DeviceDriver/
  // MMeasurementEventSettings.h). False: the settings already matched. Raises
  // "MOcmmCommunicationStateActiveTactile.ConfigureCorvexSettings:ArgumentNull" or
  // "...:NoStylon".
  bool Configure(const MOcmmMeasurementSettings* measurement, CorvexSettings& settings, uint32_t groupingMode);

 private:
  MFirstTactileConfiguration& m_first;
  CToolbarConfig m_presetA;
  CToolbarConfig m_presetB;
};

// The laser scanner's settings. The grey zone comes from the cameras' exposure
// settings file unless a source is given.
class MActiveScanningConfigurator {
 public:
  using GreyZoneSource = std::function<int32_t()>;

  explicit MActiveScanningConfigurator(GreyZoneSource greyZone = {});

  // Always reports a change. Raises "MOcmmCommunicationStateActiveScanning.
  // ConfigureCorvexSettings:ArgumentNull", "...:NoLumedaProbe" or
  // "...:InvalidTriggerPeriod"; nothing is changed when it raises.
  bool Configure(const MOcmmMeasurementSettings* measurement, CorvexSettings& settings);

 private:
  GreyZoneSource m_greyZone;
  CToolbarConfig m_presetA;
  CToolbarConfig m_presetB;
};
