#include "Catalogues/DeviceDescription/MSupportedDevices.h"

#include "BasicLib/MClassNameRegistration.h"
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

namespace {

constexpr char kClassName[] = "MSupportedDevices";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

MDiagnosticsLocation& ConstructionLocation() {
  static MDiagnosticsLocation loc(kClassName, "MSupportedDevices");
  return loc;
}

}  // namespace

MSupportedDevices::MSupportedDevices() { DeviceDescription::PostConstruction(ConstructionLocation(), this); }

MSupportedDevices::MSupportedDevices(const MSupportedDevices& other) : Streamable(other), m_entries(other.m_entries) {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

MSupportedDevices::~MSupportedDevices() {
  static MDiagnosticsLocation loc(kClassName, "~MSupportedDevices");
  DeviceDescription::PostDestruction(loc, this);
}

bool MSupportedDevices::ReadImpTagged(const MFilerTaggedPair& pair) {
  static MDiagnosticsLocation loc(kClassName, "ReadImpTagged");
  DeviceDescription::PostTimingPoint(loc, this);
  return DeviceDescription::ReadChildren<MDeviceModel>(m_entries, pair, u"DeviceModel", loc, this, u"DeviceModel");
}

bool MSupportedDevices::WriteImpTagged(const MFilerTaggedPair& pair) const {
  return DeviceDescription::WriteChildren(m_entries, pair, u"DeviceModel");
}
