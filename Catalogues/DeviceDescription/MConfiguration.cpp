/*
 * Reads and writes one named configuration as a tagged element and posts its lifetime to
 * diagnostics. The tagged methods enter and leave the element and run the Imp methods inside it,
 * which handle version, name and settings in the same order. The location records are function
 * statics, built on first use and shared by all objects.
 */
#include "Catalogues/DeviceDescription/MConfiguration.h"

#include "BasicLib/MClassNameRegistration.h"
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

namespace {

constexpr char kClassName[] = "MConfiguration";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

MDiagnosticsLocation& ConstructionLocation() {
  static MDiagnosticsLocation location(kClassName, "MConfiguration");
  return location;
}

}  // namespace

MConfiguration::MConfiguration() { DeviceDescription::PostConstruction(ConstructionLocation(), this); }

// Written out so that copies post an event too; since it suppresses the implicit move constructor,
// constructing from a moved MConfiguration also copies.
MConfiguration::MConfiguration(const MConfiguration& other)
    : InternalName(other.InternalName), DeviceSettings(other.DeviceSettings) {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

MConfiguration::~MConfiguration() {
  static MDiagnosticsLocation location(kClassName, "~MConfiguration");
  DeviceDescription::PostDestruction(location, this);
}

bool MConfiguration::ReadTagged(const MFilerTaggedPair& pair, const MString& tag) {
  return InElement(pair, tag, [&] { return ReadImpTagged(pair); });
}

bool MConfiguration::WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] { return WriteImpTagged(pair); });
}

bool MConfiguration::ReadImpTagged(const MFilerTaggedPair& pair) {
  static MDiagnosticsLocation location(kClassName, "ReadImpTagged");
  DeviceDescription::PostTimingPoint(location, this);
  // A version of 2 ends here with false and the name untouched, whereas an empty name raises an
  // error.
  if (!DeviceDescription::ReadLayoutVersion(pair)) return false;
  DeviceDescription::ReadInternalName(pair, InternalName, location, this);
  return pair.ReadSubDocument(u"DeviceSettings", DeviceSettings);
}

bool MConfiguration::WriteImpTagged(const MFilerTaggedPair& pair) const {
  static MDiagnosticsLocation location(kClassName, "WriteImpTagged");
  DeviceDescription::PostTimingPoint(location, this);
  bool ok = pair.WriteUInt(u"Version", 1);
  // The call stands before ok, so the name is attempted even after the version failed, and that
  // failure still counts.
  ok = pair.WriteString(u"InternalName", InternalName) && ok;
  return pair.WriteSubDocument(u"DeviceSettings", DeviceSettings) && ok;
}
