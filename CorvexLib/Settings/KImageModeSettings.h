#pragma once
// KImageModeSettings: the measuring server's image mode: how it is triggered (by time or
// distance), averaging, the probe in image mode, the LED warm-up and the list of marker
// ranges. Every value has its `_AL` word, carried along and never interpreted. Copies
// copy every value, word and marker entry, never the object's own state.
//
// The key table (Keys) holds the archive order and the defaults.
#include <cstdint>
#include <span>

#include "CorvexLib/Settings/MarkerList.h"
#include "CorvexLib/Settings/SettingsKeyTable.h"
#include "ObjectLib/Model/KAnyObject.h"

class KImageModeSettings : public KAnyObject {
  KOBJECT_IDENTITY(KImageModeSettings)
 public:
  static constexpr int32_t kErrorRead = 90400;
  static constexpr int32_t kErrorWrite = 90401;

  KImageModeSettings();

  // Any archive. Reading: a key that cannot be read keeps its member and gives 90400
  // appended. "MarkerList" is read as its text and parsed (MarkerList.h); a missing key
  // leaves the list empty, and what the parse makes of the text is never an error.
  // Writing: the list as its text; 90401 appended when a key failed.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  static std::span<const SettingsKey<KImageModeSettings>> Keys();

  bool ImageModeActive = false;
  int32_t ImageModeActive_AL = 0;
  // The server's enumeration; any value is carried.
  int32_t TriggerType = 0;
  int32_t TriggerType_AL = 0;
  int32_t TriggerTime_ms = 0;
  int32_t TriggerTime_ms_AL = 0;
  bool AllowAveraging = false;
  int32_t AllowAveraging_AL = 0;
  double TriggerDistance_mm = 0.0;
  int32_t TriggerDistance_mm_AL = 0;
  int32_t DistanceTriggerDelay_ms = 0;
  int32_t DistanceTriggerDelay_ms_AL = 0;
  bool AllowProbeInImagemode = false;
  int32_t AllowProbeInImagemode_AL = 0;
  int32_t LedWarmUpTime_ms = 0;
  int32_t LedWarmUpTime_ms_AL = 0;
  ::MarkerList MarkerList;
  int32_t MarkerList_AL = 0;
};
