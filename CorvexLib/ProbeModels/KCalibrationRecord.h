#pragma once
// KCalibrationRecord: who calibrated a probe model, and when, as three texts carried
// unchanged. A probe model holds one by value under the key "CalibrationRecord".
#include <cstdint>
#include <string>

#include "ObjectLib/Model/KAnyObject.h"

class KCalibrationRecord : public KAnyObject {
  KOBJECT_IDENTITY(KCalibrationRecord)
 public:
  static constexpr int32_t kErrorRead = 1250000;
  static constexpr int32_t kErrorWrite = 1250001;

  // Copies the three texts from another KCalibrationRecord; any other object changes
  // nothing.
  void CopyFrom(const KAnyObject* source) override;
  // Any archive. Every key is tried; a missing one keeps its text. A failure restarts
  // the chain with 1250000 (read) or 1250001 (write).
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  std::string Agent;
  std::string Date;
  std::string Time;
};
