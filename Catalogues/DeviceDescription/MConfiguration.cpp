#include "Catalogues/DeviceDescription/MConfiguration.h"

#include "BasicLib/MClassNameRegistration.h"
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

namespace {

constexpr char kClassName[] = "MConfiguration";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

MDiagnosticsLocation& ConstructionLocation() {
  static MDiagnosticsLocation loc(kClassName, "MConfiguration");
  return loc;
}

}  // namespace

MConfiguration::MConfiguration() { DeviceDescription::PostConstruction(ConstructionLocation(), this); }

MConfiguration::MConfiguration(const MConfiguration& other)
    : InternalName(other.InternalName), DeviceSettings(other.DeviceSettings) {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

MConfiguration::~MConfiguration() {
  static MDiagnosticsLocation loc(kClassName, "~MConfiguration");
  DeviceDescription::PostDestruction(loc, this);
}

bool MConfiguration::ReadTagged(const MFilerTaggedPair& pair, const MString& tag) {
  return InElement(pair, tag, [&] { return ReadImpTagged(pair); });
}

bool MConfiguration::WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] { return WriteImpTagged(pair); });
}

bool MConfiguration::ReadImpTagged(const MFilerTaggedPair& pair) {
  static MDiagnosticsLocation loc(kClassName, "ReadImpTagged");
  DeviceDescription::PostTimingPoint(loc, this);
  if (!DeviceDescription::ReadLayoutVersion(pair)) return false;
  DeviceDescription::ReadInternalName(pair, InternalName, loc, this);
  return pair.ReadSubDocument(u"DeviceSettings", DeviceSettings);
}

bool MConfiguration::WriteImpTagged(const MFilerTaggedPair& pair) const {
  static MDiagnosticsLocation loc(kClassName, "WriteImpTagged");
  DeviceDescription::PostTimingPoint(loc, this);
  bool ok = pair.WriteUInt(u"Version", 1);
  ok = pair.WriteString(u"InternalName", InternalName) && ok;
  return pair.WriteSubDocument(u"DeviceSettings", DeviceSettings) && ok;
}
