#pragma once
// CToolbarConfig: the buttons of the measuring server's toolbar. Each of the twelve
// flags is the state of one button (the driver uses 0, 1 and 2; any value is carried)
// with its `_AL` word; "EnableToolbar" shows the toolbar as a whole and has no word.
// The driver compares the server's toolbar with the one it wants and assigns it.
//
// The key table (Keys) holds the archive order and the defaults.
#include <cstdint>
#include <span>

#include "CorvexLib/Settings/SettingsKeyTable.h"
#include "ObjectLib/Model/KAnyObject.h"

class CToolbarConfig : public KAnyObject {
  KOBJECT_IDENTITY(CToolbarConfig)
 public:
  static constexpr int32_t kErrorRead = 91400;
  static constexpr int32_t kErrorWrite = 91401;

  CToolbarConfig();
  CToolbarConfig(const CToolbarConfig&) = default;
  // Copies the twelve flags, "EnableToolbar" and the twelve words, never the object's
  // own state.
  CToolbarConfig& operator=(const CToolbarConfig&) = default;

  // True when the twelve flags, "EnableToolbar" and the twelve words are all equal.
  bool operator==(const CToolbarConfig& other) const;

  // Any archive. Reading: a key that cannot be read keeps its member, except a missing
  // "EnableToolbar", which becomes true and is tolerated; any other gives 91400
  // appended. Writing: the twelve flags, "EnableToolbar", the twelve words; 91401
  // appended when a key failed.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  static std::span<const SettingsKey<CToolbarConfig>> Keys();

  int32_t EnableStart = 0;
  int32_t EnableStart_AL = 0;
  int32_t EnableProbeCal = 0;
  int32_t EnableProbeCal_AL = 0;
  int32_t EnableVeyraReference = 0;
  int32_t EnableVeyraReference_AL = 0;
  int32_t EnableInitMarkers = 0;
  int32_t EnableInitMarkers_AL = 0;
  int32_t EnableJump = 0;
  int32_t EnableJump_AL = 0;
  int32_t EnablePreTouch = 0;
  int32_t EnablePreTouch_AL = 0;
  int32_t EnableDynRef = 0;
  int32_t EnableDynRef_AL = 0;
  int32_t EnableWorkPiece = 0;
  int32_t EnableWorkPiece_AL = 0;
  int32_t EnableImageMode = 0;
  int32_t EnableImageMode_AL = 0;
  int32_t EnableAssistant = 0;
  int32_t EnableAssistant_AL = 0;
  int32_t EnableSettings = 0;
  int32_t EnableSettings_AL = 0;
  int32_t EnableExit = 0;
  int32_t EnableExit_AL = 0;
  bool EnableToolbar = true;
};
