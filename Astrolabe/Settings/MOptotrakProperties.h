#pragma once
// Astrolabe's property documents: the driver part adds the tray program's version, the
// device part the tracker's serial number and the current probe.
#include <cstdint>
#include <limits>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"
#include "DeviceDriver/MCommonDeviceProperties.h"
#include "DeviceDriver/MCommonDriverProperties.h"

// The device's internal name, and the model in the driver's supported devices.
inline constexpr char16_t kProseriesModel[] = u"Proseries";

class MOptotrakDriverProperties : public MCommonDriverProperties {
 public:
  static constexpr uint32_t kVersion = 1;

  MOptotrakDriverProperties() = default;
  MOptotrakDriverProperties(const MOptotrakDriverProperties&) = default;
  MOptotrakDriverProperties& operator=(const MOptotrakDriverProperties&) = default;

  // After the common part: "Version" (1) and "OptotrakUsbDriverVersion". Reading fails
  // when "Version" is missing or newer.
  bool ReadImpTagged(const MFilerTaggedPair& pair, const MString& tag,
                     const MCommonDriverProperties& defaults) override;
  bool WriteImpTagged(const MFilerTaggedPair& pair, const MString& tag) const override;

  MString OptotrakUsbDriverVersion;
};

class MOptotrakDeviceProperties : public MCommonDeviceProperties {
 public:
  static constexpr uint32_t kVersion = 2;

  struct OptotrakInfoSection {
    bool InfoValid = false;
    MString SerialNumber;
  };
  struct ProbeInfoSection {
    bool InfoValid = false;
    MString ProbeName;
    MString TipName;
    double Radius = std::numeric_limits<double>::quiet_NaN();
    MString Type;
    MString LastCalibration;
  };

  MOptotrakDeviceProperties() = default;
  // Every member, the button list included.
  MOptotrakDeviceProperties(const MOptotrakDeviceProperties& other);
  MOptotrakDeviceProperties& operator=(const MOptotrakDeviceProperties& other);

  // After the common part: "Version" (2), then the elements "OptotrakInfo" and
  // "ProbeInfo". Reading fails when "Version" is missing or newer.
  bool ReadImpTagged(const MFilerTaggedPair& pair, const MString& tag,
                     const MCommonDeviceProperties& defaults) override;
  bool WriteImpTagged(const MFilerTaggedPair& pair, const MString& tag) const override;

  OptotrakInfoSection OptotrakInfo;
  ProbeInfoSection ProbeInfo;
};
