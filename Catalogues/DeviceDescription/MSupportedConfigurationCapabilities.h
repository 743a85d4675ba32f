#pragma once
// The capabilities a device model supports, by internal name.
#include <map>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"
#include "Catalogues/DeviceDescription/MConfigurationCapability.h"

class MSupportedConfigurationCapabilities {
 public:
  using Map = std::map<MString, MConfigurationCapability, MStringLess>;

  MSupportedConfigurationCapabilities();
  MSupportedConfigurationCapabilities(const MSupportedConfigurationCapabilities& other);
  MSupportedConfigurationCapabilities& operator=(const MSupportedConfigurationCapabilities& other) = default;
  virtual ~MSupportedConfigurationCapabilities();

  virtual bool ReadTagged(const MFilerTaggedPair& pair, const MString& tag);
  virtual bool WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const;

  // "Version", then "Capability" elements; raises "Read" ("ConfigurationCapability")
  // when the first one cannot be read.
  bool ReadImpTagged(const MFilerTaggedPair& pair);
  // Capabilities as "Capability" elements (a device model never writes its list).
  bool WriteImpTagged(const MFilerTaggedPair& pair) const;

  const Map& GetEntries() const { return m_entries; }
  Map& GetEntries() { return m_entries; }

 private:
  Map m_entries;
};
