#pragma once
// The common part of a driver's property document: names, version, supported device
// models and facets. A driver derives its own class and adds its elements after these.
#include <vector>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"

class MCommonDriverProperties {
 public:
  MCommonDriverProperties() = default;
  MCommonDriverProperties(const MCommonDriverProperties&) = default;
  MCommonDriverProperties& operator=(const MCommonDriverProperties&) = default;

  // Enter the element named by `tag`, read or write the content, leave. True only when
  // all three succeeded; after a successful entry the element is left in any case.
  // Values missing from the text take those of `defaults` (which may be this object).
  virtual bool ReadImpTagged(const MFilerTaggedPair& pair, const MString& tag,
                             const MCommonDriverProperties& defaults);
  virtual bool WriteImpTagged(const MFilerTaggedPair& pair, const MString& tag) const;
  virtual ~MCommonDriverProperties() = default;

  // The "CommonDriverProperties" element.
  bool WriteCommonDriverProperties(const MFilerTaggedPair& pair) const;
  bool ReadCommonDriverProperties(const MFilerTaggedPair& pair, const MCommonDriverProperties& defaults);

  MString InternalName;
  MString DisplayName;
  MString DriverVersion;
  std::vector<MString> SupportedDevices;  // "Model" entries
  std::vector<MString> SupportedFacets;   // "Facet" entries
};
