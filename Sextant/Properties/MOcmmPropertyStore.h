#pragma once
// The property records Sextant's driver keeps and hands out: the driver record gathered
// at every connect, the device record the measuring server's reports fill. Every read
// and write of the stored records happens under one lock, so that client threads may
// read while the driver's threads write; handed-out copies belong to the caller.
#include <memory>

#include "BasicLib/MMutex.h"
#include "DeviceDriver/IPropertyStoreRead.h"
#include "Sextant/Properties/MOcmmProperties.h"

class MOcmmPropertyStore : public IPropertyStoreRead {
 public:
  // Registers Sextant's user texts (the display names come from them).
  MOcmmPropertyStore();
  MOcmmPropertyStore(const MOcmmPropertyStore&) = delete;
  MOcmmPropertyStore& operator=(const MOcmmPropertyStore&) = delete;
  virtual ~MOcmmPropertyStore() = default;

  // Replaces the stored driver record by Sextant's values, the running program's file
  // version included. Raises "MOcmmDriver.GatherDriverProperties:GetModuleFileName" or
  // "...:GetFileVersion"; the stored record then stays as it was.
  void GatherDriverProperties();
  // Stores a copy of what the server reports of the device.
  void SetDeviceProperties(const MOcmmDeviceProperties& device);
  // Forgets the device record (the driver disconnected); reads then answer the defaults.
  void DropDeviceProperties();

  // A copy of the stored driver record, or an empty record before the first gathering.
  std::unique_ptr<MCommonDriverProperties> GetDriverProperties() override;
  // The stored device record (or the defaults) with the fixed names, the active probe's
  // serial as configuration identity and the four buttons in the order of the probe in
  // use (the Lumeda probe's first when that serial holds "YRD"); written back into the
  // stored record when there is one.
  std::unique_ptr<MCommonDeviceProperties> GetDeviceProperties() override;

 private:
  std::unique_ptr<MOcmmDriverProperties> m_driverProperties;
  std::unique_ptr<MOcmmDeviceProperties> m_deviceProperties;
  MMutex m_mutex;
};
