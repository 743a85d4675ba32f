#pragma once
// Binds one driver document and one device document into the property document and
// reads or writes it as XML text.
#include "DeviceDriver/MCommonDeviceProperties.h"
#include "DeviceDriver/MCommonDriverProperties.h"
#include "BasicLib/MString.h"

// Default namespace of the written document; it is not checked when reading.
inline constexpr const char16_t* kDriverPropertiesNamespace = u"http://schemas.zelto.com/acq/api/2.0/driverproperties";

class MPropertiesHelper {
 public:
  // Owns neither; either may be null.
  MPropertiesHelper(MCommonDriverProperties* driver, MCommonDeviceProperties* device)
      : m_driver(driver), m_device(device) {}

  // Raises "WriteImpTagged" when a counted write fails, "GetDocument" when the text
  // cannot be had.
  MString WriteXML();
  // Raises "ReadImpTagged" when the documents cannot be filled from the text; they keep
  // what was read before the failure.
  void ReadXML(const MString& text);

 private:
  MCommonDriverProperties* m_driver;
  MCommonDeviceProperties* m_device;
};
