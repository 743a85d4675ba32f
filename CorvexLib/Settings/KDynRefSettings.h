#pragma once
// KDynRefSettings: the measuring server's dynamic reference: the mapping condition, the
// largest residue and movement, automatic and partial references, and the averaging of
// the reference. Every value has its `_AL` word, carried along and never interpreted.
// Copies copy every value and word, never the object's own state.
//
// The key table (Keys) holds the archive order and the defaults.
#include <cstdint>
#include <span>

#include "CorvexLib/Settings/SettingsKeyTable.h"
#include "ObjectLib/Model/KAnyObject.h"

class KDynRefSettings : public KAnyObject {
  KOBJECT_IDENTITY(KDynRefSettings)
 public:
  static constexpr int32_t kErrorRead = 90300;
  static constexpr int32_t kErrorWrite = 90301;

  KDynRefSettings();

  // Any archive. Reading: a key that cannot be read keeps its member;
  // "AutoDynamicReferenceActive", "ActivePartialRef" and their words may be missing,
  // any other gives 90300 appended. Writing: 90301 appended when a key failed.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  static std::span<const SettingsKey<KDynRefSettings>> Keys();

  int32_t MappingCondition = 0;
  int32_t MappingCondition_AL = 0;
  double MaxResidu = 0.0;
  int32_t MaxResidu_AL = 0;
  double MaxMovement = 0.0;
  int32_t MaxMovement_AL = 0;
  bool AutoDynamicReferenceActive = false;
  int32_t AutoDynamicReferenceActive_AL = 0;
  double ShapeSizeLimit = 0.0;
  int32_t ShapeSizeLimit_AL = 0;
  int32_t ActivePartialRef = 0;
  int32_t ActivePartialRef_AL = 0;
  double AveragingLengthSec = 0.0;
  int32_t AveragingLengthSec_AL = 0;
  double AveragingPctInvisiblesAllowed = 0.0;
  int32_t AveragingPctInvisiblesAllowed_AL = 0;
  bool AveragingActive = false;
  int32_t AveragingActive_AL = 0;
};
