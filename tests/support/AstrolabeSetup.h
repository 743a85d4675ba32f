#pragma once
// What a measuring application's machine holds before Astrolabe connects: the versions
// file that accepts the stand-in tray for "Tauro", the static settings naming the tray
// program and its port, and the settings texts a client passes to Initialise. Shared by
// the tests and the demo; needs no test framework.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Astrolabe/Settings/MOptotrakDriverStaticSettings.h"
#include "BasicLib/MString.h"
#include "Catalogues/Versioning/QVOptotrakVersionSettings.h"
#include "Platform/Net/TcpSocket.h"
#include "Platform/Text/Utf.h"

namespace test_support {

// A loopback port nobody listens on at this moment (0 when none can be had).
inline uint16_t FreeLoopbackPort() {
  Platform::TcpListener listener;
  if (listener.Listen("127.0.0.1", 0) != 0) return 0;
  const uint16_t port = listener.Port();
  listener.Close();
  return port;
}

// The versions file with one supported model, "Tauro", whose required tray version the
// stand-in tray (1.2.3.4) meets.
inline void WriteTauroVersionsFile() {
  const std::filesystem::path file = Platform::Utf16ToUtf8(QVOptotrakVersionSettings::GetDefaultFilePath().Str());
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<MFilerTaggedXml><QVOptotrakVersionSettings><Version type=\"uint\">1</Version>"
         "<VersionsInfoSettings><Version type=\"uint\">1</Version><DeviceSettingsList>"
         "<Version type=\"uint\">1</Version><DeviceType><Version type=\"uint\">1</Version>"
         "<InternalName type=\"string\">Optotrak</InternalName><SupportedDevices><Version type=\"uint\">1</Version>"
         "<DeviceModel><Version type=\"uint\">1</Version><InternalName type=\"string\">Tauro</InternalName>"
         "<DeviceSettings><FWVersion>1.2.0.0</FWVersion></DeviceSettings></DeviceModel>"
         "</SupportedDevices></DeviceType></DeviceSettingsList></VersionsInfoSettings>"
         "</QVOptotrakVersionSettings></MFilerTaggedXml>\n";
}

// The static settings file with the defaults except the tray program, its port, the
// background mode and the tray client's trace file (empty: none).
inline void WriteAstrolabeStaticSettings(const std::string& trayProgram, uint16_t port, uint32_t backgroundMode = 3,
                                         const std::string& logfile = std::string()) {
  MOptotrakDriverStaticSettings settings;
  settings.TooltrayPath = MString(Platform::Utf8ToUtf16(trayProgram));
  settings.TooltrayPort = port;
  settings.BackGroundMode = backgroundMode;
  settings.Logfile = MString(Platform::Utf8ToUtf16(logfile));
  settings.WriteToFile(MOptotrakDriverStaticSettings::GetDefaultFilePath());
}

// The "AstrolabeMeasurementSettings" text of Initialise; a negative priority is left out.
inline MString AstrolabeMeasurementSettings(bool scanning, bool triggering, int priority = -1) {
  std::string text = "<MFilerTaggedXml><AstrolabeMeasurementSettings><Version type=\"uint\">1</Version>";
  text += std::string("<Scanning type=\"bool\">") + (scanning ? "1" : "0") + "</Scanning>";
  text += std::string("<Triggering type=\"bool\">") + (triggering ? "1" : "0") + "</Triggering>";
  if (priority >= 0) {
    text += "<AcquisitionThreadPriority type=\"uint\">" + std::to_string(priority) + "</AcquisitionThreadPriority>";
  }
  text += "</AstrolabeMeasurementSettings></MFilerTaggedXml>";
  return MString(Platform::Utf8ToUtf16(text));
}

// The measurement-event settings text with a grouping ("SinglePoint", "Scanning", "Both").
inline MString AstrolabeMeasurementEventSettings(const std::string& grouping) {
  return MString(Platform::Utf8ToUtf16(
      "<MFilerTaggedXml><MeasurementEventSettings><Version type=\"uint\">1</Version><Grouping type=\"string\">" +
      grouping + "</Grouping></MeasurementEventSettings></MFilerTaggedXml>"));
}

}  // namespace test_support
