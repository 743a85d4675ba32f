/*
 * Keeps the capabilities of one device model in a map and streams them as a list of elements. The
 * tagged methods enter the list's own element, and the work inside it is left to the shared
 * ReadChildren and WriteChildren helpers, which call on MConfigurationCapability for the entries.
 */
#include "Catalogues/DeviceDescription/MSupportedConfigurationCapabilities.h"

#include "BasicLib/MClassNameRegistration.h"
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

namespace {

constexpr char kClassName[] = "MSupportedConfigurationCapabilities";
// Initialising this constant is what registers the name, during static initialisation; its value
// is not used here, hence the attribute.
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

MDiagnosticsLocation& ConstructionLocation() {
  static MDiagnosticsLocation location(kClassName, "MSupportedConfigurationCapabilities");
  return location;
}

}  // namespace

MSupportedConfigurationCapabilities::MSupportedConfigurationCapabilities() {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

MSupportedConfigurationCapabilities::MSupportedConfigurationCapabilities(
    const MSupportedConfigurationCapabilities& other)
    : m_entries(other.m_entries) {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

// The body runs before the members are destroyed, so m_entries still exists while the event is
// posted.
MSupportedConfigurationCapabilities::~MSupportedConfigurationCapabilities() {
  static MDiagnosticsLocation location(kClassName, "~MSupportedConfigurationCapabilities");
  DeviceDescription::PostDestruction(location, this);
}

// The lambda captures pair by reference and must therefore run before this call returns.
bool MSupportedConfigurationCapabilities::ReadTagged(const MFilerTaggedPair& pair, const MString& tag) {
  return InElement(pair, tag, [&] { return ReadImpTagged(pair); });
}

bool MSupportedConfigurationCapabilities::WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] { return WriteImpTagged(pair); });
}

bool MSupportedConfigurationCapabilities::ReadImpTagged(const MFilerTaggedPair& pair) {
  static MDiagnosticsLocation location(kClassName, "ReadImpTagged");
  DeviceDescription::PostTimingPoint(location, this);
  // The element tag and the error's subject differ here: elements are called "Capability", while a
  // failed read names "ConfigurationCapability".
  return DeviceDescription::ReadChildren<MConfigurationCapability>(m_entries, pair, u"Capability", location, this,
                                                                   u"ConfigurationCapability");
}

bool MSupportedConfigurationCapabilities::WriteImpTagged(const MFilerTaggedPair& pair) const {
  return DeviceDescription::WriteChildren(m_entries, pair, u"Capability");
}
