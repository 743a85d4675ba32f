#pragma once
// The configurations a capability supports, by internal name.
#include <map>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"
#include "Catalogues/DeviceDescription/MConfiguration.h"

class MSupportedConfigurations {
 public:
  using Map = std::map<MString, MConfiguration, MStringLess>;

  MSupportedConfigurations();
  MSupportedConfigurations(const MSupportedConfigurations& other);
  MSupportedConfigurations& operator=(const MSupportedConfigurations& other) = default;
  virtual ~MSupportedConfigurations();

  virtual bool ReadTagged(const MFilerTaggedPair& pair, const MString& tag);
  virtual bool WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const;

  // "Version", then "Configuration" elements; raises "Read" ("Configuration") when
  // the first one cannot be read.
  bool ReadImpTagged(const MFilerTaggedPair& pair);
  bool WriteImpTagged(const MFilerTaggedPair& pair) const;

  const Map& GetEntries() const { return m_entries; }
  Map& GetEntries() { return m_entries; }

 private:
  Map m_entries;
};
