#pragma once
// CorvexSettings: the root of the settings tree that the driver and the measuring server
// exchange: the server's scalar settings and one member object per group, nearly each
// with its `_AL` word, carried and never interpreted. Users reach every member directly.
//
// Two archive forms, both with the keys directly in the archive's current element:
// - the full form (ReadObject, WriteObject): the settings text sent to and received
//   from the server. It ends with the whole probe selection, merged into the element of
//   the reduced one, then the toolbar and its word;
// - the member form (ReadMembers, WriteMembers): the driver's settings file. The probe
//   selection is kept reduced (KProbeSelectionRedux) and the toolbar is left out.
// Neither form reads the other: ReadObject of a member-form text gives 90000,
// ReadMembers of a full-form text 90002 (after reading every other key).
//
// Every key is attempted after a failure; a key that cannot be read leaves its member
// as it was. The camera set-up archives itself in XML archives only, so on any other
// kind of archive every form fails.
#include <cstdint>
#include <span>
#include <string>

#include "CorvexLib/Settings/CToolbarConfig.h"
#include "CorvexLib/Settings/KDynRefSettings.h"
#include "CorvexLib/Settings/KImageModeSettings.h"
#include "CorvexLib/Settings/KProbeSelection.h"
#include "CorvexLib/Settings/KProbeSettings.h"
#include "CorvexLib/Settings/KScriptSettings.h"
#include "CorvexLib/Settings/KTemperatureSettings.h"
#include "CorvexLib/Settings/KUserProbeSettings.h"
#include "CorvexLib/Settings/LumedaProbeSettings.h"
#include "CorvexLib/Settings/SettingsKeyTable.h"
#include "CorvexLib/Settings/ZEzavidSetup.h"
#include "ObjectLib/Model/KAnyObject.h"

class CorvexSettings : public KAnyObject {
  KOBJECT_IDENTITY(CorvexSettings)
 public:
  static constexpr int32_t kErrorRead = 90000;
  static constexpr int32_t kErrorWrite = 90001;
  // Codes without a registered text: the chain says "Undocumented error code".
  static constexpr int32_t kErrorReadMembers = 90002;
  static constexpr int32_t kErrorWriteMembers = 90003;

  CorvexSettings();
  // Defaults, then assignment from the source.
  CorvexSettings(const CorvexSettings& source);
  // Copies every value and word and assigns every member object with its own assignment
  // (the probe selection copies the models it holds). The object part (flags,
  // listeners, archive reference) and the reading flag are not copied. Self-assignment
  // changes nothing.
  CorvexSettings& operator=(const CorvexSettings& source);
  ~CorvexSettings() override;

  // The full form. Reading runs ReadMembers (its "ProbeSelection" may fail: the full
  // selection stands there), then reads the whole probe selection (class 926), the
  // toolbar and its word; any failure gives 90000 appended. Writing: WriteMembers, then
  // those three; any failure gives 90001 appended.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  // The member form. Reading: the twelve scalars, the nine objects, the twenty-three
  // words. "DiagnosticMode" switches the mode on only when it holds the access word
  // exactly (CorvexLibSettings.h). "ProbeSelection" must be reduced (class 924); the
  // member takes its four reduced values and every other part of it, models included,
  // returns to its defaults, whatever the read gave. Tolerated: a missing
  // "NexboxIpMask" or its word (kept); a missing "ShutDownOnTCPDisconnect" or its word
  // (the value becomes false). Any other failure gives 90002 appended. Writing: the
  // mode as the access word or "0", the probe selection reduced; a failed write gives
  // 90003 appended.
  int32_t ReadMembers(KArchive* archive);
  int32_t WriteMembers(KArchive* archive);

  // The twelve scalars: keys, defaults and order.
  static std::span<const SettingsKey<CorvexSettings>> Keys();

  KProbeSettings Stylon;
  int32_t Stylon_AL = 0;
  LumedaProbeSettings LumedaProbe;
  int32_t LumedaProbe_AL = 16;
  KTemperatureSettings Temperatures;
  int32_t Temperatures_AL = 16;
  KDynRefSettings DynamicReference;
  int32_t DynamicReference_AL = 16;
  KImageModeSettings ImageMode;
  int32_t ImageMode_AL = 16;
  KScriptSettings Script;
  int32_t Script_AL = 32;
  CToolbarConfig ToolbarConfiguration;
  int32_t ToolbarConfiguration_AL = 32;
  KProbeSelection ProbeSelection;
  int32_t ProbeSelection_AL = 32;
  KUserProbeSettings UserDefProbe;
  int32_t UserDefProbe_AL = 32;
  ZEzavidSetup CameraSetup;
  int32_t CameraSetup_AL = 0;
  std::string NexboxIpAddress;
  int32_t NexboxIpAddress_AL = 0;
  std::string NexboxIpMask;
  int32_t NexboxIpMask_AL = 0;
  // On when "DiagnosticMode" held the access word.
  bool DiagnosticMode = false;
  int32_t DiagnosticMode_AL = 0;
  int8_t DiagnosticLevel = 0;
  int32_t DiagnosticLevel_AL = 0;
  int32_t TriggerAveraging = 0;
  int32_t TriggerAveraging_AL = 0;
  int32_t MeasurementFrequency = 0;
  int32_t MeasurementFrequency_AL = 0;
  int32_t OptimizeNbrMarkers = 0;
  int32_t OptimizeNbrMarkers_AL = 0;
  bool AutoStart = false;
  int32_t AutoStart_AL = 0;
  bool SendInvisiblesAsOrigin = false;
  int32_t SendInvisiblesAsOrigin_AL = 0;
  bool WindowsBeepOnTrigger = false;
  int32_t WindowsBeepOnTrigger_AL = 0;
  int32_t TriggerPointDelay_s = 0;
  int32_t TriggerPointDelay_s_AL = 0;
  bool ShutDownOnTCPDisconnect = false;
  int32_t ShutDownOnTCPDisconnect_AL = 0;
  // Words of settings whose values this object does not hold.
  int32_t TipDatabase_AL = 32;
  int32_t LanguageSelection_AL = 32;

 private:
  // Set only while ReadObject runs ReadMembers: the reduced "ProbeSelection" then fails
  // without counting, since the full selection stands in its element.
  bool m_reading = false;
};
