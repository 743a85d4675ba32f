#pragma once
// The device models a device type supports, by internal name.
#include <map>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"
#include "Catalogues/DeviceDescription/MDeviceModel.h"
#include "DeviceDriver/Streamable.h"

class MSupportedDevices
    : public Zelto::Libraries::Streamable<MSupportedDevices, Zelto::Libraries::StreamableBase> {
 public:
  using Map = std::map<MString, MDeviceModel, MStringLess>;

  MSupportedDevices();
  MSupportedDevices(const MSupportedDevices& other);
  MSupportedDevices& operator=(const MSupportedDevices& other) = default;
  ~MSupportedDevices() override;

  // "Version", then "DeviceModel" elements; raises "Read" ("DeviceModel") when the
  // first one cannot be read.
  bool ReadImpTagged(const MFilerTaggedPair& pair);
  bool WriteImpTagged(const MFilerTaggedPair& pair) const;

  const Map& GetEntries() const { return m_entries; }
  Map& GetEntries() { return m_entries; }

 private:
  Map m_entries;
};
