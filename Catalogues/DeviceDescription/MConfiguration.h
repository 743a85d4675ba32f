#pragma once
// A supported configuration of a capability: its name and its device settings.
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"

class MConfiguration {
 public:
  MConfiguration();
  MConfiguration(const MConfiguration& other);
  MConfiguration& operator=(const MConfiguration& other) = default;
  virtual ~MConfiguration();

  // The content inside the element `tag`, which is entered and left (also after a
  // failed read); true only when all three succeed.
  virtual bool ReadTagged(const MFilerTaggedPair& pair, const MString& tag);
  virtual bool WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const;

  // "Version" (0 or 1), "InternalName" (raises "EmptyInternalName" when empty), then the
  // required "DeviceSettings" sub-document.
  bool ReadImpTagged(const MFilerTaggedPair& pair);
  bool WriteImpTagged(const MFilerTaggedPair& pair) const;

  MString InternalName;
  MString DeviceSettings;  // a whole XML document, root "MFilerTaggedXml"
};
