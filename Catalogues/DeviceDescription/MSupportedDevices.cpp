/*
 * Keeps the device models of one device type in a map and streams them as "DeviceModel" elements.
 * ReadTagged and WriteTagged are inherited from Streamable; this class supplies the content
 * through ReadImpTagged and WriteImpTagged, which pass the map to the shared child helpers.
 */
#include "Catalogues/DeviceDescription/MSupportedDevices.h"

#include "BasicLib/MClassNameRegistration.h"
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

namespace {

constexpr char kClassName[] = "MSupportedDevices";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

// Both constructors share this location, so default and copy construction are reported under the
// same name.
MDiagnosticsLocation& ConstructionLocation() {
  static MDiagnosticsLocation location(kClassName, "MSupportedDevices");
  return location;
}

}  // namespace

MSupportedDevices::MSupportedDevices() { DeviceDescription::PostConstruction(ConstructionLocation(), this); }

MSupportedDevices::MSupportedDevices(const MSupportedDevices& other) : Streamable(other), m_entries(other.m_entries) {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

MSupportedDevices::~MSupportedDevices() {
  static MDiagnosticsLocation location(kClassName, "~MSupportedDevices");
  DeviceDescription::PostDestruction(location, this);
}

bool MSupportedDevices::ReadImpTagged(const MFilerTaggedPair& pair) {
  static MDiagnosticsLocation location(kClassName, "ReadImpTagged");
  DeviceDescription::PostTimingPoint(location, this);
  // The template argument sets the type built for each element and must match the mapped type of
  // m_entries.
  return DeviceDescription::ReadChildren<MDeviceModel>(m_entries, pair, u"DeviceModel", location, this, u"DeviceModel");
}

bool MSupportedDevices::WriteImpTagged(const MFilerTaggedPair& pair) const {
  return DeviceDescription::WriteChildren(m_entries, pair, u"DeviceModel");
}
