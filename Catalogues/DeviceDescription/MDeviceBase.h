#pragma once
// What device types and device models share: a name and a device-settings document.
#include "BasicLib/MString.h"

class MDeviceBase {
 public:
  MDeviceBase() = default;
  MDeviceBase(const MDeviceBase& other) = default;
  MDeviceBase& operator=(const MDeviceBase& other) = default;
  virtual ~MDeviceBase() = default;

  // Refuses an empty name (false, the name unchanged).
  virtual bool SetInternalName(const MString& name) {
    if (name.IsEmpty()) return false;
    InternalName = name;
    return true;
  }

  MString InternalName;
  // A whole XML document (root "MFilerTaggedXml") whose content only its readers
  // interpret; empty when none was read.
  MString DeviceSettings;
};
