#pragma once
// KScriptSettings: how the measuring server's script connection is made: the connection
// type, which side serves, the ports and the address. Every value has its `_AL` word,
// carried along and never interpreted. Copies copy every value and word, never the
// object's own state.
//
// The key table (Keys) holds the archive order and the defaults.
#include <cstdint>
#include <span>
#include <string>

#include "CorvexLib/Settings/SettingsKeyTable.h"
#include "ObjectLib/Model/KAnyObject.h"

class KScriptSettings : public KAnyObject {
  KOBJECT_IDENTITY(KScriptSettings)
 public:
  // No text is registered for either code: the chain shows "Undocumented error code".
  static constexpr int32_t kErrorRead = 91800;
  static constexpr int32_t kErrorWrite = 91801;

  KScriptSettings();

  // Any archive. Reading: a key that cannot be read keeps its member; "CmmIsServer",
  // "PathfixCmdPort" and their words may be missing, any other gives 91800 appended.
  // Writing: 91801 appended when a key failed.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  static std::span<const SettingsKey<KScriptSettings>> Keys();

  int32_t ConnectionType = 0;
  int32_t ConnectionType_AL = 0;
  bool CmmIsServer = false;
  int32_t CmmIsServer_AL = 0;
  int32_t ConnectionPort = 0;
  int32_t ConnectionPort_AL = 0;
  int32_t PathfixCmdPort = 0;
  int32_t PathfixCmdPort_AL = 0;
  std::string IPAddress;
  int32_t IPAddress_AL = 0;
};
