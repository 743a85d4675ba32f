/*
 * Holds the top of the device description and looks models up in it. A read descends from here
 * through device types and their supported devices to the models, each level filling a map of its
 * own. GetDeviceModel then searches across the types.
 */
#include "Catalogues/DeviceDescription/MDeviceSettingsList.h"

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MRaise.h"
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

namespace {

constexpr char kClassName[] = "MDeviceSettingsList";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

MDiagnosticsLocation& ConstructionLocation() {
  static MDiagnosticsLocation location(kClassName, "MDeviceSettingsList");
  return location;
}

}  // namespace

MDeviceSettingsList::MDeviceSettingsList() { DeviceDescription::PostConstruction(ConstructionLocation(), this); }

MDeviceSettingsList::MDeviceSettingsList(const MDeviceSettingsList& other)
    : Streamable(other), m_entries(other.m_entries) {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

MDeviceSettingsList::~MDeviceSettingsList() {
  static MDiagnosticsLocation location(kClassName, "~MDeviceSettingsList");
  DeviceDescription::PostDestruction(location, this);
}

// The first "DeviceType" argument is the element tag, the last one the subject named in the error.
bool MDeviceSettingsList::ReadImpTagged(const MFilerTaggedPair& pair) {
  static MDiagnosticsLocation location(kClassName, "ReadImpTagged");
  DeviceDescription::PostTimingPoint(location, this);
  return DeviceDescription::ReadChildren<MDeviceType>(m_entries, pair, u"DeviceType", location, this, u"DeviceType");
}

bool MDeviceSettingsList::WriteImpTagged(const MFilerTaggedPair& pair) const {
  return DeviceDescription::WriteChildren(m_entries, pair, u"DeviceType");
}

// The result refers to an object inside m_entries, so it must not be used after the list is read
// again, assigned to or destroyed.
const MDeviceModel& MDeviceSettingsList::GetDeviceModel(const MString& name) const {
  static MDiagnosticsLocation location(kClassName, "GetDeviceModel");
  for (const auto& [typeName, type] : m_entries) {
    // Models are keyed within their type only, so each type has to be searched. If types "A" and
    // "B" both hold a model "X", the one under "A" is returned and the other cannot be reached by
    // this call.
    for (const auto& [modelName, model] : type.SupportedDevices.GetEntries())
      if (model.InternalName == name) return model;
  }
  RaiseRootError(location, this, __LINE__, u"BadDeviceModel", u"InternalName", name);
}
