/*
 * Composes tagged XML for tests by plain string joining: the inner helpers return text that the
 * outer ones wrap, so a file is built from its innermost element outwards. Where an element
 * carries a version, it comes first, followed by the name and then the settings, which is the
 * order the reader insists on. Nothing is escaped, so markup passed as a name or as content lands
 * in the result as markup, and that lets tests insert elements of their own or broken ones.
 */
#pragma once
// Building blocks of supported-device descriptions and versions files, as the tagged
// XML writer lays them out.
#include <string>

namespace description_xml {

inline std::string Version(int number) { return "<Version type=\"uint\">" + std::to_string(number) + "</Version>"; }
inline std::string Name(const std::string& name) {
  return "<InternalName type=\"string\">" + name + "</InternalName>";
}
inline std::string Settings(const std::string& inner) { return "<DeviceSettings>" + inner + "</DeviceSettings>"; }
inline std::string Firmware(const std::string& version) { return "<FWVersion>" + version + "</FWVersion>"; }

inline std::string Configuration(const std::string& name, const std::string& inner = "<Mode>1</Mode>") {
  return "<Configuration>" + Version(1) + Name(name) + Settings(inner) + "</Configuration>";
}
inline std::string Capability(const std::string& name, const std::string& configurations) {
  return "<Capability>" + Version(1) + Name(name) + "<SupportedConfigurations>" + Version(1) + configurations +
         "</SupportedConfigurations></Capability>";
}
inline std::string Capabilities(const std::string& capabilities) {
  return "<SupportedCapabilities>" + Version(1) + capabilities + "</SupportedCapabilities>";
}
// A model with its settings content and anything after it.
inline std::string Model(const std::string& name, const std::string& settings, const std::string& rest = "") {
  return "<DeviceModel>" + Version(1) + Name(name) + Settings(settings) + rest + "</DeviceModel>";
}
// Empty settings leave the DeviceSettings element out altogether, whereas Model writes an empty
// element in that case.
inline std::string Type(const std::string& name, const std::string& models, const std::string& settings = "") {
  return "<DeviceType>" + Version(1) + Name(name) + (settings.empty() ? "" : Settings(settings)) +
         "<SupportedDevices>" + Version(1) + models + "</SupportedDevices></DeviceType>";
}
inline std::string List(const std::string& types, int version = 1) {
  return "<DeviceSettingsList>" + Version(version) + types + "</DeviceSettingsList>";
}
// A whole versions file around a description.
inline std::string VersionsFile(const std::string& list, int settingsVersion = 1, int recordVersion = 1) {
  // The two versions sit at different depths: settingsVersion belongs to the outer settings
  // element, recordVersion to the record inside it.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml><QVOptotrakVersionSettings>" +
         Version(settingsVersion) + "<VersionsInfoSettings>" + Version(recordVersion) + list +
         "</VersionsInfoSettings></QVOptotrakVersionSettings></MFilerTaggedXml>";
}

// The Tauro tracker of Astrolabe's description, requiring the given tray version.
inline std::string TauroFile(const std::string& settings) {
  return VersionsFile(List(Type("Optotrak", Model("Tauro", settings))));
}

}  // namespace description_xml
