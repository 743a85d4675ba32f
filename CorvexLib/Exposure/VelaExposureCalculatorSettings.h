#pragma once
// VelaExposureCalculatorSettings: the timing limits of the camera's exposure calculator
// (exposure periods, LED on and off times, inter-cycle delays for wired and wireless
// operation, cycle period bounds, the LED duty cycle and the grey-zone length). They
// live in an XML archive file of their own; the driver loads them before it configures
// the server for scanning. Copies copy every member.
//
// The key table (Keys) holds the archive order and the defaults; no key has a word.
#include <cstdint>
#include <span>
#include <string>

#include "CorvexLib/Settings/SettingsKeyTable.h"
#include "ObjectLib/Model/KAnyObject.h"

class VelaExposureCalculatorSettings : public KAnyObject {
  KOBJECT_IDENTITY(VelaExposureCalculatorSettings)
 public:
  static constexpr int32_t kErrorRead = 58400;
  static constexpr int32_t kErrorWrite = 58401;

  VelaExposureCalculatorSettings();

  // Any archive; every key is attempted. Reading: a key that cannot be read keeps its
  // member and gives 58400 appended. Writing: 58401 appended when a key failed.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  static std::span<const SettingsKey<VelaExposureCalculatorSettings>> Keys();

  int32_t MinExposurePeriod = 0;
  int32_t MinExposurePeriodElc3 = 0;
  int32_t MinLedOnTime = 0;
  int32_t IntercycleDelayWireless = 0;
  int32_t IntercycleDelayWired = 0;
  int32_t IntercycleDelayPerledWired = 0;
  int32_t MinCyclePeriodWireless = 0;
  int32_t MinLedOffTimeWireless = 0;
  int32_t MinLedOffTimeWired = 0;
  int32_t MinCyclePeriodSoftwareboundary = 0;
  int32_t MaxCyclePeriod = 0;
  int32_t MaxLedOnTime = 0;
  int32_t LedOffTimePerStrober = 0;
  int32_t GreyZoneLength = 0;
  double LedMaxDutyCycle_1_5a = 0.0;
  int32_t MaxExposurePeriodTimingboardLimitElcOff = 0;
  int32_t MaxExposurePeriodTimingboardLimitElcOn = 0;
};

// The settings of the file at `path`, or of "ExposureCalculatorSettings.xml" in
// "VeyraCamera/settings" under the common data folder when `path` is empty (the folders
// are made when missing). Never fails: whatever cannot be read keeps its default.
//
// The settings are the element "ExposureCalculatorSettings" of an XML archive file. A
// missing file is created. When the element is missing, of another class or lacks
// keys, it is written back complete (values read kept, defaults for the rest) and the
// debug text "Error occurred while reading exposureCalculator settings - reverting to
// default settings!\n" goes to the program's log at Flow level. A file this process may
// not write is only read; a file that does not parse is left as it is and gives the
// defaults. Nothing of a failed open, read or write stays on the thread's chain: the
// chain is as it was before the call.
VelaExposureCalculatorSettings LoadExposureCalculatorSettings(std::string path);
