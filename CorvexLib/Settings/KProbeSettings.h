#pragma once
// KProbeSettings: the settings of the tactile Stylon probe that the measuring server
// drives: the active probe, scanning, feedback and pre-touch behaviour, and the
// coefficients of the tolerances that grade a measurement green, orange or red. Every
// value has its `_AL` word, carried along and never interpreted. Users read and change
// the members directly; copies copy every value and word, never the object's own state.
//
// The key table (Keys) holds the archive order and the defaults.
#include <cstdint>
#include <span>
#include <string>

#include "CorvexLib/Settings/SettingsKeyTable.h"
#include "ObjectLib/Model/KAnyObject.h"

class KProbeSettings : public KAnyObject {
  KOBJECT_IDENTITY(KProbeSettings)
 public:
  static constexpr int32_t kErrorRead = 90100;
  static constexpr int32_t kErrorWrite = 90101;

  KProbeSettings();

  // Any archive. Reading: a key that cannot be read keeps its member, except that a
  // missing "AlwaysReuse" or "AlwaysReuse_AL" takes its default and is tolerated; any
  // other gives 90100 appended. Writing: 90101 appended when a key failed. Written with
  // "AlwaysReuse" before "ToAutoSetActiveProbe", read the other way round.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  static std::span<const SettingsKey<KProbeSettings>> Keys();

  std::string ActiveProbeSerialNumber;
  int32_t ActiveProbeSerialNumber_AL = 0;
  // The two modes are the server's enumerations; any value is carried.
  int32_t ScanTriggerMode = 0;
  int32_t ScanTriggerMode_AL = 0;
  int32_t ScanButtonMode = 0;
  int32_t ScanButtonMode_AL = 0;
  double ScanPositionStep_mm = 0.0;
  int32_t ScanPositionStep_mm_AL = 0;
  double ScanTimeStep_ms = 0.0;
  int32_t ScanTimeStep_ms_AL = 0;
  int32_t ScanningButtonDelay_ms = 0;
  int32_t ScanningButtonDelay_ms_AL = 0;
  int32_t ProbeVolume = 0;
  int32_t ProbeVolume_AL = 0;
  double ProbeFeedbackAngle = 0.0;
  int32_t ProbeFeedbackAngle_AL = 0;
  bool AllowOrangeMeasurements = false;
  int32_t AllowOrangeMeasurements_AL = 0;
  bool AllowActiveProbeSwitching = false;
  int32_t AllowActiveProbeSwitching_AL = 0;
  bool PreTouchPointMode = false;
  int32_t PreTouchPointMode_AL = 0;
  int32_t PreTouchpointDelay_ms = 0;
  int32_t PreTouchpointDelay_ms_AL = 0;
  bool AlwaysReuse = false;
  int32_t AlwaysReuse_AL = 0;
  bool ToAutoSetActiveProbe = false;
  int32_t ToAutoSetActiveProbe_AL = 0;
  double C1Tolerance_sum3x3mappingResiduGreenOrange = 0.0;
  int32_t C1Tolerance_sum3x3mappingResiduGreenOrange_AL = 0;
  double C2Tolerance_sum3x3mappingResiduGreenOrange = 0.0;
  int32_t C2Tolerance_sum3x3mappingResiduGreenOrange_AL = 0;
  double C3Tolerance_sum3x3mappingResiduGreenOrange = 0.0;
  int32_t C3Tolerance_sum3x3mappingResiduGreenOrange_AL = 0;
  double C1Tolerance_sum3x3mappingResiduOrangeRed = 0.0;
  int32_t C1Tolerance_sum3x3mappingResiduOrangeRed_AL = 0;
  double C2Tolerance_sum3x3mappingResiduOrangeRed = 0.0;
  int32_t C2Tolerance_sum3x3mappingResiduOrangeRed_AL = 0;
  double C3Tolerance_sum3x3mappingResiduOrangeRed = 0.0;
  int32_t C3Tolerance_sum3x3mappingResiduOrangeRed_AL = 0;
  double C1Tolerance_sum1x9mappingResiduGreenOrange = 0.0;
  int32_t C1Tolerance_sum1x9mappingResiduGreenOrange_AL = 0;
  double C2Tolerance_sum1x9mappingResiduGreenOrange = 0.0;
  int32_t C2Tolerance_sum1x9mappingResiduGreenOrange_AL = 0;
  double C3Tolerance_sum1x9mappingResiduGreenOrange = 0.0;
  int32_t C3Tolerance_sum1x9mappingResiduGreenOrange_AL = 0;
  double C1Tolerance_sum1x9mappingResiduOrangeRed = 0.0;
  int32_t C1Tolerance_sum1x9mappingResiduOrangeRed_AL = 0;
  double C2Tolerance_sum1x9mappingResiduOrangeRed = 0.0;
  int32_t C2Tolerance_sum1x9mappingResiduOrangeRed_AL = 0;
  double C3Tolerance_sum1x9mappingResiduOrangeRed = 0.0;
  int32_t C3Tolerance_sum1x9mappingResiduOrangeRed_AL = 0;
  double C1Tolerance_3x3TipMaxDistanceGreenOrange = 0.0;
  int32_t C1Tolerance_3x3TipMaxDistanceGreenOrange_AL = 0;
  double C2Tolerance_3x3TipMaxDistanceGreenOrange = 0.0;
  int32_t C2Tolerance_3x3TipMaxDistanceGreenOrange_AL = 0;
  double C3Tolerance_3x3TipMaxDistanceGreenOrange = 0.0;
  int32_t C3Tolerance_3x3TipMaxDistanceGreenOrange_AL = 0;
  double C1Tolerance_3x3TipMaxDistanceOrangeRed = 0.0;
  int32_t C1Tolerance_3x3TipMaxDistanceOrangeRed_AL = 0;
  double C2Tolerance_3x3TipMaxDistanceOrangeRed = 0.0;
  int32_t C2Tolerance_3x3TipMaxDistanceOrangeRed_AL = 0;
  double C3Tolerance_3x3TipMaxDistanceOrangeRed = 0.0;
  int32_t C3Tolerance_3x3TipMaxDistanceOrangeRed_AL = 0;
  double C1Tolerance_ProbeMaxTipSlipGreenRed = 0.0;
  int32_t C1Tolerance_ProbeMaxTipSlipGreenRed_AL = 0;
  double C2Tolerance_ProbeMaxTipSlipGreenRed = 0.0;
  int32_t C2Tolerance_ProbeMaxTipSlipGreenRed_AL = 0;
  double C3Tolerance_ProbeMaxTipSlipGreenRed = 0.0;
  int32_t C3Tolerance_ProbeMaxTipSlipGreenRed_AL = 0;
};
