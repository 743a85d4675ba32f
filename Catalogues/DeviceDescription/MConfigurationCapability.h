#pragma once
// A capability of a device model, with the configurations it supports.
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"
#include "Catalogues/DeviceDescription/MSupportedConfigurations.h"

class MConfigurationCapability {
 public:
  MConfigurationCapability();
  MConfigurationCapability(const MConfigurationCapability& other);
  MConfigurationCapability& operator=(const MConfigurationCapability& other) = default;
  virtual ~MConfigurationCapability() = default;

  virtual bool ReadTagged(const MFilerTaggedPair& pair, const MString& tag);
  virtual bool WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const;

  // "Version", "InternalName" (raises "EmptyInternalName" when empty), then the list
  // "SupportedConfigurations", whose result is this read's.
  bool ReadImpTagged(const MFilerTaggedPair& pair);
  bool WriteImpTagged(const MFilerTaggedPair& pair) const;

  MString InternalName;
  MSupportedConfigurations SupportedConfigurations;
};
