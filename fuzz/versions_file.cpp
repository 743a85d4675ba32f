// The versions file as the tray client's start-up check reads it (an installer or an
// administrator wrote it): read from its place in the settings folder, then the
// firmware check of every model as Astrolabe makes it (no hardware revision). A file
// that reads holds a complete description (every model's settings a document of their
// own), and the settings written through the tagged writer read back the same (except
// the capabilities, which a model never writes).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "BasicLib/MException.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "Catalogues/Versioning/QVOptotrakVersionSettings.h"
#include "Platform/Text/Utf.h"
#include "Platform/Xml/XmlDocument.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

void Check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", property);
  std::abort();
}

// Below the process's private storage root (removed when it ends), so that the file
// lives where the reader looks for it and nowhere near a user's own.
const std::filesystem::path& FilePath() {
  static const std::filesystem::path path = [] {
    std::error_code error;
    (void)fuzz_support::StorageRoot::Path();
    std::filesystem::path file(Platform::Utf16ToUtf8(QVOptotrakVersionSettings::GetDefaultFilePath().Str()));
    std::filesystem::create_directories(file.parent_path(), error);
    return file;
  }();
  return path;
}

bool IsSettingsDocument(const MString& text) {
  Platform::XmlDocument document;
  return document.SetDoc(text.Str()) && document.FindElem() && document.GetTagName() == u"MFilerTaggedXml";
}

void CheckComplete(const MDeviceSettingsList& list) {
  Check(!list.GetEntries().empty(), "a description that reads has a device type");
  for (const auto& [typeName, type] : list.GetEntries()) {
    Check(!typeName.IsEmpty() && typeName == type.InternalName, "types are kept under their names");
    Check(type.DeviceSettings.IsEmpty() || IsSettingsDocument(type.DeviceSettings), "type settings are a document");
    Check(!type.SupportedDevices.GetEntries().empty(), "a type that reads has a model");
    for (const auto& [modelName, model] : type.SupportedDevices.GetEntries()) {
      Check(!modelName.IsEmpty() && modelName == model.InternalName, "models are kept under their names");
      Check(IsSettingsDocument(model.DeviceSettings), "model settings are a document");
      for (const auto& [capabilityName, capability] : model.SupportedCapabilities.GetEntries()) {
        Check(capabilityName == capability.InternalName, "capabilities are kept under their names");
        for (const auto& [configurationName, configuration] : capability.SupportedConfigurations.GetEntries()) {
          Check(configurationName == configuration.InternalName, "configurations are kept under their names");
          Check(IsSettingsDocument(configuration.DeviceSettings), "configuration settings are a document");
        }
      }
    }
  }
}

void CheckSameWithoutCapabilities(const MDeviceSettingsList& read, const MDeviceSettingsList& again) {
  Check(read.GetEntries().size() == again.GetEntries().size(), "as many types read back");
  for (const auto& [typeName, type] : read.GetEntries()) {
    const auto other = again.GetEntries().find(typeName);
    Check(other != again.GetEntries().end(), "every type reads back");
    Check(other->second.DeviceSettings == type.DeviceSettings, "type settings read back the same");
    const MSupportedDevices::Map& models = type.SupportedDevices.GetEntries();
    const MSupportedDevices::Map& otherModels = other->second.SupportedDevices.GetEntries();
    Check(models.size() == otherModels.size(), "as many models read back");
    for (const auto& [modelName, model] : models) {
      const auto otherModel = otherModels.find(modelName);
      Check(otherModel != otherModels.end(), "every model reads back");
      Check(otherModel->second.DeviceSettings == model.DeviceSettings, "model settings read back the same");
      Check(otherModel->second.SupportedCapabilities.GetEntries().empty(), "capabilities are not written");
    }
  }
}

// The firmware check as the start-up check makes it, for every model.
void CheckFirmware(const QVVersionsInfoSettings& info) {
  for (const auto& [typeName, type] : info.DeviceSettingsList.GetEntries()) {
    for (const auto& [modelName, model] : type.SupportedDevices.GetEntries()) {
      bool ok = false;
      MString required;
      MString prefix(u"left over");
      try {
        info.CheckDeviceFirmware(modelName, u"4.2.0.31", MString(), ok, required, prefix);
      } catch (const MException& raised) {
        Check(raised.GetErrorCount() == 2 &&
                  raised.GetError(0)->GetCode() ==
                      MString(u"QVVersionsInfoSettings.GetNumericalVersion:BadVersionStringFormat"),
              "only a required version out of range raises");
      }
      Check(prefix.IsEmpty(), "without a hardware revision no firmware prefix is chosen");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  QVOptotrakVersionSettings settings;
  try {
    settings.ReadFromFile(QVOptotrakVersionSettings::GetDefaultFilePath());
  } catch (const MException&) {
    return 0;
  }
  const QVVersionsInfoSettings& info = settings.VersionsInfoSettings;
  CheckComplete(info.DeviceSettingsList);
  CheckFirmware(info);

  MOutFilerTaggedXml writer(u"MFilerTaggedXml", nullptr);
  const MFilerTaggedPair out(nullptr, &writer);
  MString written;
  Check(out.IntoElem(QVOptotrakVersionSettings::RootElementName()) && settings.Write(out) && out.OutOfElem() &&
            writer.GetDocument(&written),
        "settings that were read can be written");
  MInFilerTaggedXml reader(written, u"MFilerTaggedXml", nullptr);
  const MFilerTaggedPair in(&reader, nullptr);
  QVOptotrakVersionSettings again;
  Check(in.IntoElem(QVOptotrakVersionSettings::RootElementName()) && again.Read(in, again) && in.OutOfElem(),
        "written settings read back");
  Check(again.VersionsInfoSettings.Version == 1, "the record is written as version 1");
  CheckSameWithoutCapabilities(info.DeviceSettingsList, again.VersionsInfoSettings.DeviceSettingsList);
  return 0;
}
