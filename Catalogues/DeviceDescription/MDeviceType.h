#pragma once
// A supported device type: its name, optional device settings and its device models.
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"
#include "Catalogues/DeviceDescription/MDeviceBase.h"
#include "Catalogues/DeviceDescription/MSupportedDevices.h"
#include "DeviceDriver/Streamable.h"

class MDeviceType
    : public Zelto::Libraries::Streamable<MDeviceType, Zelto::Libraries::NotStreamable<MDeviceBase>> {
 public:
  MDeviceType();
  MDeviceType(const MDeviceType& other);
  MDeviceType& operator=(const MDeviceType& other) = default;
  ~MDeviceType() override;

  // "Version", "InternalName" (raises "EmptyInternalName" when empty), the optional
  // "DeviceSettings", then "SupportedDevices", whose result is this read's.
  bool ReadImpTagged(const MFilerTaggedPair& pair);
  // "DeviceSettings" only when there are any.
  bool WriteImpTagged(const MFilerTaggedPair& pair) const;

  MSupportedDevices SupportedDevices;
};
