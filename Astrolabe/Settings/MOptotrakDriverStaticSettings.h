#pragma once
// Astrolabe's static settings: where the ToolTray application lives and how to reach
// it, the trigger limits and the tray's background mode. "OptotrakStaticSettings.mxml"
// in the "OptotrakDriver" settings folder, element "QVOptotrakStaticSettings", format
// version 4; created with the defaults when missing.
#include <cstdint>

#include "BasicLib/MString.h"
#include "BasicLib/MTaggedSettingsList.h"
#include "DeviceDriver/MStaticSettingsBase.h"

class MOptotrakDriverStaticSettings : public MTaggedSettingsListWithVer<MOptotrakDriverStaticSettings, uint32_t>,
                                      public MLocalizerStaticSettingsBase<MOptotrakDriverStaticSettings> {
 public:
  static constexpr uint32_t kVersion = 4;

  static const char16_t* FolderName() { return u"OptotrakDriver"; }
  static const char16_t* FileName() { return u"OptotrakStaticSettings.mxml"; }
  static const char16_t* RootElementName() { return u"QVOptotrakStaticSettings"; }

  // The defaults; the members are registered in file order.
  MOptotrakDriverStaticSettings();
  MOptotrakDriverStaticSettings(const MOptotrakDriverStaticSettings& other);
  MOptotrakDriverStaticSettings& operator=(const MOptotrakDriverStaticSettings& other);
  ~MOptotrakDriverStaticSettings() override = default;

  // The texts are handed out as copies.
  MString GetTooltrayPath() const { return TooltrayPath; }
  MString GetTooltrayIP() const { return TooltrayIP; }
  MString GetLogfile() const { return Logfile; }

  MString TooltrayPath;
  MString TooltrayIP;
  uint32_t TooltrayPort;  // only the low 16 bits are used
  MString Logfile;        // empty: no trace file
  bool TriggerActiveState;
  uint32_t MinAssertTime_us;
  uint32_t MaxReconstructedPositions;
  double MaxTriggerFrequency;  // Hz
  double MinTriggerFrequency;  // Hz
  uint32_t BackGroundMode;
};
