#pragma once
// The common part of the property document of a connected device: identity, names,
// buttons and configurations. A driver derives its own class and adds its elements.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"

class MButtonProperties {
 public:
  MButtonProperties() = default;
  MButtonProperties(uint32_t buttonId, const MString& displayName, const MString& colour)
      : ButtonID(buttonId), DisplayName(displayName), Colour(colour) {}

  // "ButtonID" (int), "ButtonDisplayName", "ButtonColour"; true when all three were written.
  bool WriteTagged(const MFilerTaggedPair& pair) const;
  // True when "ButtonID" was read; the two texts keep the defaults' when missing.
  bool ReadTagged(const MFilerTaggedPair& pair, const MButtonProperties& defaults);

  uint32_t ButtonID = 0;
  MString DisplayName;
  MString Colour;  // such as "#C0C0C0"
};

class MCommonDeviceProperties {
 public:
  using ConfigurationMap = std::map<MString, MString, MStringLess>;
  using ButtonList = std::vector<MButtonProperties>;

  MCommonDeviceProperties() = default;
  MCommonDeviceProperties(const MCommonDeviceProperties&) = delete;
  // Copies identity, names, tool status and the buttons (the target always ends with a
  // list of its own, empty when the source had none); the configurations stay.
  MCommonDeviceProperties& operator=(const MCommonDeviceProperties& other);

  // As MCommonDriverProperties::ReadImpTagged and WriteImpTagged.
  virtual bool ReadImpTagged(const MFilerTaggedPair& pair, const MString& tag,
                             const MCommonDeviceProperties& defaults);
  virtual bool WriteImpTagged(const MFilerTaggedPair& pair, const MString& tag) const;
  virtual ~MCommonDeviceProperties() = default;

  // The "CommonDeviceProperties" element.
  bool WriteCommonDeviceProperties(const MFilerTaggedPair& pair) const;
  bool ReadCommonDeviceProperties(const MFilerTaggedPair& pair, const MCommonDeviceProperties& defaults);

  // Appends a button, creating the list when there is none.
  void AddButton(uint32_t buttonId, const MString& colour, const MString& displayName);

  MString ConfigurationIdentity;
  MString InternalName;
  MString DisplayName;
  uint32_t ToolStatus = 0;  // not part of the document
  ConfigurationMap Configurations;  // capability internal name -> configuration
  std::unique_ptr<ButtonList> Buttons;  // none until set
};
