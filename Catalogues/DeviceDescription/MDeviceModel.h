#pragma once
// A supported device model: its name, its device settings (where the firmware it needs
// is kept) and its capabilities.
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"
#include "Catalogues/DeviceDescription/MDeviceBase.h"
#include "Catalogues/DeviceDescription/MSupportedConfigurationCapabilities.h"
#include "DeviceDriver/Streamable.h"

class MDeviceModel
    : public Zelto::Libraries::Streamable<MDeviceModel, Zelto::Libraries::NotStreamable<MDeviceBase>> {
 public:
  MDeviceModel();
  MDeviceModel(const MDeviceModel& other);
  MDeviceModel& operator=(const MDeviceModel& other) = default;
  ~MDeviceModel() override;

  // "Version", "InternalName" (raises "EmptyInternalName" when empty), the required
  // "DeviceSettings", then "SupportedCapabilities": a missing or unreadable capability
  // list leaves the model read (an error it raises still passes on).
  bool ReadImpTagged(const MFilerTaggedPair& pair);
  // Capabilities are not written.
  bool WriteImpTagged(const MFilerTaggedPair& pair) const;

  MSupportedConfigurationCapabilities SupportedCapabilities;
};
