#include "Catalogues/DeviceDescription/MDeviceSettingsList.h"

#include "BasicLib/MClassNameRegistration.h"
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

namespace {

constexpr char kClassName[] = "MDeviceSettingsList";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

MDiagnosticsLocation& ConstructionLocation() {
  static MDiagnosticsLocation loc(kClassName, "MDeviceSettingsList");
  return loc;
}

}  // namespace

MDeviceSettingsList::MDeviceSettingsList() { DeviceDescription::PostConstruction(ConstructionLocation(), this); }

MDeviceSettingsList::MDeviceSettingsList(const MDeviceSettingsList& other)
    : Streamable(other), m_entries(other.m_entries) {
  DeviceDescription::PostConstruction(ConstructionLocation(), this);
}

MDeviceSettingsList::~MDeviceSettingsList() {
  static MDiagnosticsLocation loc(kClassName, "~MDeviceSettingsList");
  DeviceDescription::PostDestruction(loc, this);
}

bool MDeviceSettingsList::ReadImpTagged(const MFilerTaggedPair& pair) {
  static MDiagnosticsLocation loc(kClassName, "ReadImpTagged");
  DeviceDescription::PostTimingPoint(loc, this);
  return DeviceDescription::ReadChildren<MDeviceType>(m_entries, pair, u"DeviceType", loc, this, u"DeviceType");
}

bool MDeviceSettingsList::WriteImpTagged(const MFilerTaggedPair& pair) const {
  return DeviceDescription::WriteChildren(m_entries, pair, u"DeviceType");
}

const MDeviceModel& MDeviceSettingsList::GetDeviceModel(const MString& name) const {
  static MDiagnosticsLocation loc(kClassName, "GetDeviceModel");
  for (const auto& [typeName, type] : m_entries) {
    for (const auto& [modelName, model] : type.SupportedDevices.GetEntries())
      if (model.InternalName == name) return model;
  }
  loc.SetObject(this);
  loc.SetLine(__LINE__);
  MError error;
  loc.MakeRootError(error, u"BadDeviceModel");
  error.AddParameter(u"InternalName", name);
  loc.Raise(error);
}
