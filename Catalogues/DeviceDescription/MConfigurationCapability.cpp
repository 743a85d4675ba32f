/*
 * Streams one capability as a tagged element holding a version, an internal name and a nested list
 * of configurations. ReadTagged and WriteTagged open the element the caller names and run
 * ReadImpTagged or WriteImpTagged inside it; those handle the fields and pass the list on to
 * SupportedConfigurations. Both constructors report to the diagnostics through one shared
 * location.
 */
#include "Catalogues/DeviceDescription/MConfigurationCapability.h"

#include "BasicLib/MClassNameRegistration.h"
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

namespace {

constexpr char kClassName[] = "MConfigurationCapability";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

MDiagnosticsLocation& ConstructionLocation() {
  static MDiagnosticsLocation location(kClassName, "MConfigurationCapability");
  return location;
}

}  // namespace

MConfigurationCapability::MConfigurationCapability() {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

// A field added to the class must be added to this list by hand, while the defaulted assignment
// picks it up by itself.
MConfigurationCapability::MConfigurationCapability(const MConfigurationCapability& other)
    : InternalName(other.InternalName), SupportedConfigurations(other.SupportedConfigurations) {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

bool MConfigurationCapability::ReadTagged(const MFilerTaggedPair& pair, const MString& tag) {
  return InElement(pair, tag, [&] { return ReadImpTagged(pair); });
}

bool MConfigurationCapability::WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] { return WriteImpTagged(pair); });
}

bool MConfigurationCapability::ReadImpTagged(const MFilerTaggedPair& pair) {
  static MDiagnosticsLocation location(kClassName, "ReadImpTagged");
  DeviceDescription::PostTimingPoint(location, this);
  if (!DeviceDescription::ReadLayoutVersion(pair)) return false;
  DeviceDescription::ReadInternalName(pair, InternalName, location, this);
  // Starts from an empty list, so configurations of an earlier read cannot mix with the new ones.
  // A version failure returns before this and leaves the old list in place.
  SupportedConfigurations = MSupportedConfigurations();
  return SupportedConfigurations.ReadTagged(pair, u"SupportedConfigurations");
}

bool MConfigurationCapability::WriteImpTagged(const MFilerTaggedPair& pair) const {
  static MDiagnosticsLocation location(kClassName, "WriteImpTagged");
  DeviceDescription::PostTimingPoint(location, this);
  bool ok = pair.WriteUInt(u"Version", 1);
  // The call stands left of && so that it runs even after an earlier failure, while ok stays false
  // once any write has failed.
  ok = pair.WriteString(u"InternalName", InternalName) && ok;
  return SupportedConfigurations.WriteTagged(pair, u"SupportedConfigurations") && ok;
}
