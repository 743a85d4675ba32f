/*
 * Streams one device type: version, name, settings of its own if there are any, and the nested
 * device models. The models are handled by SupportedDevices, whose result decides the outcome once
 * the version has been accepted. Construction, destruction and both streaming directions are
 * reported to the diagnostics.
 */
#include "Catalogues/DeviceDescription/MDeviceType.h"

#include "BasicLib/MClassNameRegistration.h"
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

namespace {

constexpr char kClassName[] = "MDeviceType";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

MDiagnosticsLocation& ConstructionLocation() {
  static MDiagnosticsLocation location(kClassName, "MDeviceType");
  return location;
}

}  // namespace

MDeviceType::MDeviceType() { DeviceDescription::PostConstruction(ConstructionLocation(), this); }

// The name and the settings live in the base and are copied by Streamable(other); SupportedDevices
// is the only member to copy here.
MDeviceType::MDeviceType(const MDeviceType& other) : Streamable(other), SupportedDevices(other.SupportedDevices) {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

MDeviceType::~MDeviceType() {
  static MDiagnosticsLocation location(kClassName, "~MDeviceType");
  DeviceDescription::PostDestruction(location, this);
}

bool MDeviceType::ReadImpTagged(const MFilerTaggedPair& pair) {
  static MDiagnosticsLocation location(kClassName, "ReadImpTagged");
  DeviceDescription::PostTimingPoint(location, this);
  if (!DeviceDescription::ReadLayoutVersion(pair)) return false;
  DeviceDescription::ReadInternalName(pair, InternalName, location, this);
  // A device type may go without settings of its own.
  (void)pair.ReadSubDocument(u"DeviceSettings", DeviceSettings);
  // The assignment drops models of an earlier read. The temporary is a real object, so the
  // diagnostics also see it being constructed and destroyed.
  SupportedDevices = MSupportedDevices();
  return SupportedDevices.ReadTagged(pair, u"SupportedDevices");
}

bool MDeviceType::WriteImpTagged(const MFilerTaggedPair& pair) const {
  static MDiagnosticsLocation location(kClassName, "WriteImpTagged");
  DeviceDescription::PostTimingPoint(location, this);
  bool ok = pair.WriteUInt(u"Version", 1);
  ok = pair.WriteString(u"InternalName", InternalName) && ok;
  // Leaving the element out matches the read, which accepts a type without it. When it is skipped,
  // ok keeps the result of the version and name writes.
  if (!DeviceSettings.IsEmpty()) ok = pair.WriteSubDocument(u"DeviceSettings", DeviceSettings) && ok;
  return SupportedDevices.WriteTagged(pair, u"SupportedDevices") && ok;
}
