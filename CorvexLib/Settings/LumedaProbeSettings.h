#pragma once
// LumedaProbeSettings: the settings of the Lumeda laser-scanner probe: the tolerance
// coefficients of its mapping residue, its trigger cycle periods, filtering, monitoring
// and reflection tolerances. Every value has its `_AL` word, carried along and never
// interpreted. Copies copy every value and word, never the object's own state.
//
// The key table (Keys) holds the archive order and the defaults.
#include <cstdint>
#include <span>

#include "CorvexLib/Settings/SettingsKeyTable.h"
#include "ObjectLib/Model/KAnyObject.h"

class LumedaProbeSettings : public KAnyObject {
  KOBJECT_IDENTITY(LumedaProbeSettings)
 public:
  static constexpr int32_t kErrorRead = 92200;
  static constexpr int32_t kErrorWrite = 92201;

  LumedaProbeSettings();

  // Any archive. Reading: a key that cannot be read keeps its member; the five
  // weight and reflection keys and their words may be missing, any other gives 92200
  // appended. Writing: 92201 appended when a key failed.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  static std::span<const SettingsKey<LumedaProbeSettings>> Keys();

  double C1Tolerance_mappingResiduGreenOrange = 0.0;
  int32_t C1Tolerance_mappingResiduGreenOrange_AL = 0;
  double C2Tolerance_mappingResiduGreenOrange = 0.0;
  int32_t C2Tolerance_mappingResiduGreenOrange_AL = 0;
  double C3Tolerance_mappingResiduGreenOrange = 0.0;
  int32_t C3Tolerance_mappingResiduGreenOrange_AL = 0;
  double C1Tolerance_mappingResiduOrangeRed = 0.0;
  int32_t C1Tolerance_mappingResiduOrangeRed_AL = 0;
  double C2Tolerance_mappingResiduOrangeRed = 0.0;
  int32_t C2Tolerance_mappingResiduOrangeRed_AL = 0;
  double C3Tolerance_mappingResiduOrangeRed = 0.0;
  int32_t C3Tolerance_mappingResiduOrangeRed_AL = 0;
  int32_t ExternalTriggerCyclePeriod_us = 0;
  int32_t ExternalTriggerCyclePeriod_us_AL = 0;
  int32_t InternalTriggerCyclePeriod_us = 0;
  int32_t InternalTriggerCyclePeriod_us_AL = 0;
  bool UseInternalTriggers = false;
  int32_t UseInternalTriggers_AL = 0;
  int32_t ProbeVolume = 0;
  int32_t ProbeVolume_AL = 0;
  bool Filtering = false;
  int32_t Filtering_AL = 0;
  double Passband_Hz = 0.0;
  int32_t Passband_Hz_AL = 0;
  double Stopband_Hz = 0.0;
  int32_t Stopband_Hz_AL = 0;
  double Attenuation_dB = 0.0;
  int32_t Attenuation_dB_AL = 0;
  double MonitoringRetention = 0.0;
  int32_t MonitoringRetention_AL = 0;
  double MonitoringWarningLevel = 0.0;
  int32_t MonitoringWarningLevel_AL = 0;
  double MonitoringCutoffLevel = 0.0;
  int32_t MonitoringCutoffLevel_AL = 0;
  double MinimumTotalWeight = 0.0;
  int32_t MinimumTotalWeight_AL = 0;
  double ReflectionTolerancePrimaryFactor = 0.0;
  int32_t ReflectionTolerancePrimaryFactor_AL = 0;
  double ReflectionTolerancePrimaryDivider = 0.0;
  int32_t ReflectionTolerancePrimaryDivider_AL = 0;
  double ReflectionToleranceSecondaryFactor = 0.0;
  int32_t ReflectionToleranceSecondaryFactor_AL = 0;
  double ReflectionToleranceSecondaryDivider = 0.0;
  int32_t ReflectionToleranceSecondaryDivider_AL = 0;
};
