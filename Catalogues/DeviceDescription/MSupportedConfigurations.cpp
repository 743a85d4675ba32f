/*
 * Keeps the configurations of one capability in a map and streams them as a list, the innermost
 * list of the device description. ReadTagged and WriteTagged deal with the enclosing element, and
 * the shared child helpers deal with the entries, turning each into an MConfiguration.
 */
#include "Catalogues/DeviceDescription/MSupportedConfigurations.h"

#include "BasicLib/MClassNameRegistration.h"
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

namespace {

constexpr char kClassName[] = "MSupportedConfigurations";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

// A function-local static is built on first use, so the constructors can post even when an object
// is created during static initialisation of another source file.
MDiagnosticsLocation& ConstructionLocation() {
  static MDiagnosticsLocation location(kClassName, "MSupportedConfigurations");
  return location;
}

}  // namespace

MSupportedConfigurations::MSupportedConfigurations() {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

// Copying the map copies each configuration, so the two lists are independent afterwards.
// Assignment is defaulted and posts no construction event for the list itself.
MSupportedConfigurations::MSupportedConfigurations(const MSupportedConfigurations& other)
    : m_entries(other.m_entries) {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

MSupportedConfigurations::~MSupportedConfigurations() {
  static MDiagnosticsLocation location(kClassName, "~MSupportedConfigurations");
  DeviceDescription::PostDestruction(location, this);
}

bool MSupportedConfigurations::ReadTagged(const MFilerTaggedPair& pair, const MString& tag) {
  return InElement(pair, tag, [&] { return ReadImpTagged(pair); });
}

bool MSupportedConfigurations::WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] { return WriteImpTagged(pair); });
}

bool MSupportedConfigurations::ReadImpTagged(const MFilerTaggedPair& pair) {
  static MDiagnosticsLocation location(kClassName, "ReadImpTagged");
  DeviceDescription::PostTimingPoint(location, this);
  return DeviceDescription::ReadChildren<MConfiguration>(m_entries, pair, u"Configuration", location, this,
                                                         u"Configuration");
}

// Posts no timing point of its own, unlike the read; the result is that of the helper.
bool MSupportedConfigurations::WriteImpTagged(const MFilerTaggedPair& pair) const {
  return DeviceDescription::WriteChildren(m_entries, pair, u"Configuration");
}
