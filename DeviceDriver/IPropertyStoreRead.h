#pragma once
// Where the driver core takes the property documents from; each concrete driver
// implements it. Each call makes a new object that the caller owns.
#include <memory>

class MCommonDriverProperties;
class MCommonDeviceProperties;

class IPropertyStoreRead {
 public:
  virtual std::unique_ptr<MCommonDriverProperties> GetDriverProperties() = 0;
  virtual std::unique_ptr<MCommonDeviceProperties> GetDeviceProperties() = 0;

 protected:
  ~IPropertyStoreRead() = default;
};
