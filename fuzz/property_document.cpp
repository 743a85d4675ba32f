// A property document as the driver takes it from its client: read into the common
// driver and device parts, or refused with the reader's one error. What was read,
// written again, reads back as the same properties, and that document writes out
// unchanged.
#include <cstdint>
#include <vector>

#include "BasicLib/MException.h"
#include "DeviceDriver/MCommonDeviceProperties.h"
#include "DeviceDriver/MCommonDriverProperties.h"
#include "DeviceDriver/MPropertiesHelper.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;

struct Properties {
  MCommonDriverProperties driver;
  MCommonDeviceProperties device;
};

// False when the reader refused the document.
bool Read(const MString& text, Properties& into) {
  try {
    MPropertiesHelper(&into.driver, &into.device).ReadXML(text);
    return true;
  } catch (const MException& refused) {
    Check(refused.GetErrorCount() == 1 &&
              refused.GetError(0)->GetCode() == MString(u"MPropertiesHelper.ReadXML:ReadImpTagged"),
          "a refused document raises the reader's own error");
    return false;
  }
}

MString Write(Properties& from) {
  try {
    return MPropertiesHelper(&from.driver, &from.device).WriteXML();
  } catch (const MException&) {
    Check(false, "properties that were read can be written");
  }
  return MString();
}

bool SameButtons(const MCommonDeviceProperties::ButtonList* a, const MCommonDeviceProperties::ButtonList* b) {
  if ((a == nullptr) != (b == nullptr)) return false;
  if (a == nullptr) return true;
  if (a->size() != b->size()) return false;
  for (size_t i = 0; i < a->size(); ++i) {
    if ((*a)[i].ButtonID != (*b)[i].ButtonID || (*a)[i].DisplayName != (*b)[i].DisplayName ||
        (*a)[i].Colour != (*b)[i].Colour) {
      return false;
    }
  }
  return true;
}

bool Same(const Properties& a, const Properties& b, bool withDevice) {
  const MCommonDriverProperties& x = a.driver;
  const MCommonDriverProperties& y = b.driver;
  if (x.InternalName != y.InternalName || x.DisplayName != y.DisplayName || x.DriverVersion != y.DriverVersion ||
      x.SupportedDevices != y.SupportedDevices || x.SupportedFacets != y.SupportedFacets) {
    return false;
  }
  if (!withDevice) return true;
  const MCommonDeviceProperties& v = a.device;
  const MCommonDeviceProperties& w = b.device;
  return v.InternalName == w.InternalName && v.ConfigurationIdentity == w.ConfigurationIdentity &&
         v.DisplayName == w.DisplayName && v.Configurations == w.Configurations &&
         SameButtons(v.Buttons.get(), w.Buttons.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Properties first;
  if (!Read(fuzz_support::Text(fuzz_support::Bytes(data, size)), first)) return 0;
  // A device of the QRX family stays out of the written document.
  const bool deviceWritten = first.device.InternalName.Left(3) != MString(u"QRX");
  const MString written = Write(first);
  Properties second;
  Check(Read(written, second), "a written document reads");
  Check(Same(first, second, deviceWritten), "written properties read back the same");
  if (deviceWritten) Check(Write(second) == written, "a document read back writes out unchanged");
  return 0;
}
