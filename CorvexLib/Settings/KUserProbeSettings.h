#pragma once
// KUserProbeSettings: the settings of a user-defined probe: the largest residual error,
// the port and the first LED number. Every value has its `_AL` word, carried along and
// never interpreted. Copies copy every value and word, never the object's own state.
//
// The key table (Keys) holds the archive order and the defaults.
#include <cstdint>
#include <span>

#include "CorvexLib/Settings/SettingsKeyTable.h"
#include "ObjectLib/Model/KAnyObject.h"

class KUserProbeSettings : public KAnyObject {
  KOBJECT_IDENTITY(KUserProbeSettings)
 public:
  // The reverse of the other settings classes (read 00, write 01): the server's codes.
  static constexpr int32_t kErrorRead = 92501;
  static constexpr int32_t kErrorWrite = 92500;

  KUserProbeSettings();

  // Any archive. Reading: a key that cannot be read keeps its member and gives 92501
  // appended. Writing: 92500 appended when a key failed.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  static std::span<const SettingsKey<KUserProbeSettings>> Keys();

  double MaxResidualError = 0.0;
  int32_t MaxResidualError_AL = 0;
  int32_t PortNumber = 0;
  int32_t PortNumber_AL = 0;
  int32_t FirstLedNumber = 0;
  int32_t FirstLedNumber_AL = 0;
};
