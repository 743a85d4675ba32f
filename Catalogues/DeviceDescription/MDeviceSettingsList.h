#pragma once
// The supported-device description: device types by internal name, each with its
// device models, their capabilities and configurations.
#include <map>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"
#include "Catalogues/DeviceDescription/MDeviceType.h"
#include "DeviceDriver/Streamable.h"

class MDeviceSettingsList
    : public Zelto::Libraries::Streamable<MDeviceSettingsList, Zelto::Libraries::StreamableBase> {
 public:
  using Map = std::map<MString, MDeviceType, MStringLess>;

  MDeviceSettingsList();
  MDeviceSettingsList(const MDeviceSettingsList& other);
  MDeviceSettingsList& operator=(const MDeviceSettingsList& other) = default;
  ~MDeviceSettingsList() override;

  // "Version", then "DeviceType" elements; raises "Read" ("DeviceType") when the first
  // one cannot be read.
  bool ReadImpTagged(const MFilerTaggedPair& pair);
  bool WriteImpTagged(const MFilerTaggedPair& pair) const;

  // The first model, device types and models in name order, whose name is exactly the
  // given one; raises "BadDeviceModel" ("InternalName") when there is none.
  const MDeviceModel& GetDeviceModel(const MString& name) const;

  const Map& GetEntries() const { return m_entries; }
  Map& GetEntries() { return m_entries; }

 private:
  Map m_entries;
};
