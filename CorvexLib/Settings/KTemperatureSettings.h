#pragma once
// KTemperatureSettings: the workpiece temperature compensation of the measuring server:
// the expansion coefficient, the temperatures, the estimate from the dynamic reference,
// the probe's temperature range and the point about which the workpiece expands. Every
// value has its `_AL` word, carried along and never interpreted. Copies copy every
// value, word and the point, never the object's own state.
//
// The key table (Keys) holds the archive order and the defaults.
#include <cstdint>
#include <span>

#include "CorvexLib/Settings/SettingsKeyTable.h"
#include "ObjectLib/Math/FltMatrix.h"
#include "ObjectLib/Model/KAnyObject.h"

class KTemperatureSettings : public KAnyObject {
  KOBJECT_IDENTITY(KTemperatureSettings)
 public:
  static constexpr int32_t kErrorRead = 90600;
  static constexpr int32_t kErrorWrite = 90601;

  KTemperatureSettings();

  // Any archive. Reading: a key that cannot be read keeps its member and gives 90600
  // appended. "WorkpieceCenterPoint" is the matrix text of a 4 x 1 point; a text that is
  // not one leaves the point as it was and is no error (a missing key still is).
  // Writing: the float keys in their short form ("1.2e-05", "20"), the point at six
  // digits ("[0;\n 0;\n -4000;\n 1]"); 90601 appended when a key failed.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  static std::span<const SettingsKey<KTemperatureSettings>> Keys();

  bool WorkpieceCompensation = false;
  int32_t WorkpieceCompensation_AL = 0;
  float WorkpieceExpansionCoeff = 0.0f;
  int32_t WorkpieceExpansionCoeff_AL = 0;
  int32_t WorkpieceExpansionSelection = 0;
  int32_t WorkpieceExpansionSelection_AL = 0;
  float WorkpieceTemperature = 0.0f;
  int32_t WorkpieceTemperature_AL = 0;
  float WorkpieceReferenceTemperature = 0.0f;
  int32_t WorkpieceReferenceTemperature_AL = 0;
  bool WorkpieceEstimateFromDynRef = false;
  int32_t WorkpieceEstimateFromDynRef_AL = 0;
  double WorkpieceEstimateFromDynRefdT = 0.0;
  int32_t WorkpieceEstimateFromDynRefdT_AL = 0;
  double MaxDeltaEstimateFromDynRef = 0.0;
  int32_t MaxDeltaEstimateFromDynRef_AL = 0;
  double MaxProbeTemperature = 0.0;
  int32_t MaxProbeTemperature_AL = 0;
  double MinProbeTemperature = 0.0;
  int32_t MinProbeTemperature_AL = 0;
  Vector WorkpieceCenterPoint{0.0, 0.0, -4000.0, 1.0};
  int32_t WorkpieceCenterPoint_AL = 0;
};
