/*
 * Streams one device model and reports its construction, destruction and streaming to the
 * diagnostics. Reading takes the version, name and settings in turn and gives up when the version
 * or the settings fail; the capabilities come last and cannot make the read fail by their result.
 * Writing stops at the settings.
 */
#include "Catalogues/DeviceDescription/MDeviceModel.h"

#include "BasicLib/MClassNameRegistration.h"
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

namespace {

constexpr char kClassName[] = "MDeviceModel";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

MDiagnosticsLocation& ConstructionLocation() {
  static MDiagnosticsLocation location(kClassName, "MDeviceModel");
  return location;
}

}  // namespace

MDeviceModel::MDeviceModel() { DeviceDescription::PostConstruction(ConstructionLocation(), this); }

// Streamable(other) carries over the inherited InternalName and DeviceSettings; without it the
// base would be default-constructed and a copied model would lose both.
MDeviceModel::MDeviceModel(const MDeviceModel& other)
    : Streamable(other), SupportedCapabilities(other.SupportedCapabilities) {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

MDeviceModel::~MDeviceModel() {
  static MDiagnosticsLocation location(kClassName, "~MDeviceModel");
  DeviceDescription::PostDestruction(location, this);
}

bool MDeviceModel::ReadImpTagged(const MFilerTaggedPair& pair) {
  static MDiagnosticsLocation location(kClassName, "ReadImpTagged");
  DeviceDescription::PostTimingPoint(location, this);
  if (!DeviceDescription::ReadLayoutVersion(pair)) return false;
  DeviceDescription::ReadInternalName(pair, InternalName, location, this);
  // Returning here leaves the new name beside the old capabilities, so a model whose read answered
  // false should not be used as a whole.
  if (!pair.ReadSubDocument(u"DeviceSettings", DeviceSettings)) return false;
  SupportedCapabilities = MSupportedConfigurationCapabilities();
  (void)SupportedCapabilities.ReadTagged(pair, u"SupportedCapabilities");
  return true;
}

// A model with three capabilities that is written and read back into an object has none, since the
// read resets the list and then finds no element for it.
bool MDeviceModel::WriteImpTagged(const MFilerTaggedPair& pair) const {
  static MDiagnosticsLocation location(kClassName, "WriteImpTagged");
  DeviceDescription::PostTimingPoint(location, this);
  bool ok = pair.WriteUInt(u"Version", 1);
  ok = pair.WriteString(u"InternalName", InternalName) && ok;
  return pair.WriteSubDocument(u"DeviceSettings", DeviceSettings) && ok;
}
