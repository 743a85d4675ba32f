#pragma once
// The supported devices with the software version each model requires, and the
// parsing and comparison of four-part version texts.
#include <cstdint>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"
#include "BasicLib/MTaggedSettingsList.h"
#include "Catalogues/DeviceDescription/MDeviceSettingsList.h"

class QVVersionsInfoSettings : public MTaggedSettingsList<QVVersionsInfoSettings> {
 public:
  QVVersionsInfoSettings() = default;
  // The version and a copy of the whole device description.
  QVVersionsInfoSettings(const QVVersionsInfoSettings& other);
  QVVersionsInfoSettings& operator=(const QVVersionsInfoSettings& other);
  ~QVVersionsInfoSettings() override = default;

  // Inside the record's element: Version becomes 1, then the value "Version" (any
  // number is kept), then the element "DeviceSettingsList". True when both were read;
  // an error raised by the description passes on.
  bool Read(const MFilerTaggedPair& pair, const QVVersionsInfoSettings& defaults) override;
  // "Version" 1 and the description.
  bool Write(const MFilerTaggedPair& pair) const override;

  // Four numbers from a text such as "4.2.0.31": split at '.', or when that does not give
  // four non-empty parts, at '_'. Otherwise `bad` is set and nothing else happens. Each
  // part is read as C's strtoul reads it (leading blanks, digits up to the first
  // other character, 0 without digits); a part beyond 32 bits or negative sets `bad`
  // and raises "BadVersionStringFormat".
  static void GetNumericalVersion(const MString& text, uint32_t& first, uint32_t& second, uint32_t& third,
                                  uint32_t& fourth, bool& bad);
  // ok when both texts parse, their first numbers are equal and the actual's other
  // three are at least the required ones (in order: the first that differs decides).
  // The required text is parsed only after a good actual one. A raise of the parser
  // passes on with "Actual version" or "Required version" appended.
  static void CheckVersionStrings(const MString& requiredVersion, const MString& actualVersion, bool& ok);

  // For the model of that name (raises "BadDeviceModel" when there is none): the text
  // of "FWVersion" in its device settings becomes the required version. With a
  // hardware revision, the first "FWFilePrefix" after "FWVersion" whose "HWRevision"
  // expression matches the whole revision (or that has none) gives the firmware file
  // prefix, and nothing is compared; otherwise ok tells whether the actual version
  // satisfies the required one. Without settings, parsable settings or "FWVersion",
  // ok and the required version are left as they are. An invalid expression is logged
  // and matches nothing.
  void CheckDeviceFirmware(const MString& modelName, const MString& actualVersion, const MString& hardwareRevision,
                           bool& ok, MString& requiredVersion, MString& firmwareFilePrefix) const;

  uint32_t Version = 0;
  MDeviceSettingsList DeviceSettingsList;
};
