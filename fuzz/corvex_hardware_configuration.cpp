// The hardware-configuration text of the measuring server: any text through
// KArchiveXML::SetContents and CorvexHardwareConfiguration::ReadObject, as the
// connection reads it. Beyond not crashing: a configuration that reads is written,
// read back and written again to the same text, and the connected-probe tests find
// every listed serial number.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/XmlWritten.h"

namespace {

bool HoldsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

bool HoldsNul(const std::list<std::string>& texts) {
  for (const std::string& text : texts)
    if (HoldsNul(text)) return true;
  return false;
}

std::string Written(CorvexHardwareConfiguration& configuration) { return fuzz_support::WrittenXml(configuration, "a configuration is written"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  KArchiveXML archive("", "");
  if (archive.SetContents(std::string(fuzz_support::Bytes(data, size)), true) != 0) return 0;
  CorvexHardwareConfiguration configuration;
  if (configuration.ReadObject(&archive) != 0) return 0;

  for (const std::string& serial : configuration.ConnectedCameraSerialNumbers)
    fuzz_support::Check(configuration.IsCameraConnected(serial), "a listed camera is connected");
  for (const std::string& serial : configuration.ConnectedStylonList)
    fuzz_support::Check(configuration.IsStylonConnected(serial), "a listed Stylon is connected");
  for (const std::string& serial : configuration.ConnectedLumedaProbeList)
    fuzz_support::Check(configuration.IsLumedaProbeConnected(serial), "a listed Lumeda probe is connected");

  // A text holding NUL ends at it when written, so it cannot come back the same.
  if (HoldsNul(configuration.ActiveCameraSerialNumber) || HoldsNul(configuration.ActiveProbeSerialNumber) ||
      HoldsNul(configuration.LumedaCameraSerialNumber) || HoldsNul(configuration.ConnectedCameraSerialNumbers) ||
      HoldsNul(configuration.ConnectedStylonList) || HoldsNul(configuration.ConnectedLumedaProbeList))
    return 0;
  const std::string first = Written(configuration);
  KArchiveXML reader("", "");
  fuzz_support::Check(reader.SetContents(first, true) == 0, "a written configuration parses");
  CorvexHardwareConfiguration back;
  fuzz_support::Check(back.ReadObject(&reader) == 0, "a written configuration reads");
  fuzz_support::Check(back.ConnectedCameraSerialNumbers == configuration.ConnectedCameraSerialNumbers &&
                          back.ConnectedStylonList == configuration.ConnectedStylonList &&
                          back.ConnectedLumedaProbeList == configuration.ConnectedLumedaProbeList,
                      "the lists read back equal");
  fuzz_support::Check(Written(back) == first, "a configuration read back writes the same text");
  return 0;
}
