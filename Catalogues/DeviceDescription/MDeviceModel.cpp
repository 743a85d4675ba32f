#include "Catalogues/DeviceDescription/MDeviceModel.h"

#include "BasicLib/MClassNameRegistration.h"
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

namespace {

constexpr char kClassName[] = "MDeviceModel";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

MDiagnosticsLocation& ConstructionLocation() {
  static MDiagnosticsLocation loc(kClassName, "MDeviceModel");
  return loc;
}

}  // namespace

MDeviceModel::MDeviceModel() { DeviceDescription::PostConstruction(ConstructionLocation(), this); }

MDeviceModel::MDeviceModel(const MDeviceModel& other)
    : Streamable(other), SupportedCapabilities(other.SupportedCapabilities) {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

MDeviceModel::~MDeviceModel() {
  static MDiagnosticsLocation loc(kClassName, "~MDeviceModel");
  DeviceDescription::PostDestruction(loc, this);
}

bool MDeviceModel::ReadImpTagged(const MFilerTaggedPair& pair) {
  static MDiagnosticsLocation loc(kClassName, "ReadImpTagged");
  DeviceDescription::PostTimingPoint(loc, this);
  if (!DeviceDescription::ReadLayoutVersion(pair)) return false;
  DeviceDescription::ReadInternalName(pair, InternalName, loc, this);
  if (!pair.ReadSubDocument(u"DeviceSettings", DeviceSettings)) return false;
  SupportedCapabilities = MSupportedConfigurationCapabilities();
  (void)SupportedCapabilities.ReadTagged(pair, u"SupportedCapabilities");
  return true;
}

bool MDeviceModel::WriteImpTagged(const MFilerTaggedPair& pair) const {
  static MDiagnosticsLocation loc(kClassName, "WriteImpTagged");
  DeviceDescription::PostTimingPoint(loc, this);
  bool ok = pair.WriteUInt(u"Version", 1);
  ok = pair.WriteString(u"InternalName", InternalName) && ok;
  return pair.WriteSubDocument(u"DeviceSettings", DeviceSettings) && ok;
}
