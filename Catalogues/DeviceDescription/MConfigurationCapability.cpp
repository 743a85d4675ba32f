#include "Catalogues/DeviceDescription/MConfigurationCapability.h"

#include "BasicLib/MClassNameRegistration.h"
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

namespace {

constexpr char kClassName[] = "MConfigurationCapability";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

MDiagnosticsLocation& ConstructionLocation() {
  static MDiagnosticsLocation loc(kClassName, "MConfigurationCapability");
  return loc;
}

}  // namespace

MConfigurationCapability::MConfigurationCapability() {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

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
  static MDiagnosticsLocation loc(kClassName, "ReadImpTagged");
  DeviceDescription::PostTimingPoint(loc, this);
  if (!DeviceDescription::ReadLayoutVersion(pair)) return false;
  DeviceDescription::ReadInternalName(pair, InternalName, loc, this);
  SupportedConfigurations = MSupportedConfigurations();
  return SupportedConfigurations.ReadTagged(pair, u"SupportedConfigurations");
}

bool MConfigurationCapability::WriteImpTagged(const MFilerTaggedPair& pair) const {
  static MDiagnosticsLocation loc(kClassName, "WriteImpTagged");
  DeviceDescription::PostTimingPoint(loc, this);
  bool ok = pair.WriteUInt(u"Version", 1);
  ok = pair.WriteString(u"InternalName", InternalName) && ok;
  return SupportedConfigurations.WriteTagged(pair, u"SupportedConfigurations") && ok;
}
