// The camera set-up read from any XML text (ZEzavidSetup::ReadObject over
// KArchiveXML::SetContents), then merged with a hardware configuration read from the
// same text, as the driver does when the server reports new hardware. Beyond not
// crashing: a set-up that reads is written, read back and written again to the same
// text; after a merge every connected camera is listed and available, the count covers
// the whole list, and once an available camera is selected the selection is available.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "CorvexLib/Settings/ZEzavidSetup.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/XmlWritten.h"

namespace {

bool HoldsNul(const ZEzavidSetup& setup) {
  for (const ZEzavidSpecificSettings& camera : setup.GetCameras())
    for (const std::string* text : {&camera.CameraSerialNumber, &camera.CameraName, &camera.CameraJumpFile,
                                    &camera.DynReferenceFile, &camera.RoamerReferenceFile})
      if (text->find('\0') != std::string::npos) return true;
  return false;
}

std::string Written(ZEzavidSetup& setup) { return fuzz_support::WrittenXml(setup, "a set-up is written"); }

void CheckRoundTrip(ZEzavidSetup setup) {
  if (HoldsNul(setup)) return;  // a text ends at its NUL when written
  const std::string first = Written(setup);
  KArchiveXML reader("", "");
  fuzz_support::Check(reader.SetContents(first, true) == 0, "a written set-up parses");
  ZEzavidSetup back;
  fuzz_support::Check(back.ReadObject(&reader) == 0, "a written set-up reads");
  fuzz_support::Check(back.GetCameraCount() == setup.GetCameraCount(), "every camera reads back");
  fuzz_support::Check(Written(back) == first, "a set-up read back writes the same text");
}

void CheckMerge(const std::string& text, ZEzavidSetup setup) {
  KArchiveXML archive("", "");
  if (archive.SetContents(text, true) != 0) return;
  CorvexHardwareConfiguration configuration;
  configuration.ReadObject(&archive);
  bool changed = false;
  ZEzavidSetup::MergeCameraSetup(configuration, setup, changed);
  fuzz_support::Check(setup.GetCameraCount() == setup.GetCameras().size(), "the merge counts every camera");
  for (const std::string& serial : configuration.ConnectedCameraSerialNumbers) {
    const ZEzavidSpecificSettings& camera = setup.GetCameraSpecificSettings(serial);
    fuzz_support::Check(camera.CameraSerialNumber == serial && camera.IsAvailable,
                        "a connected camera is listed and available");
  }
  ZEzavidSetup::SelectAvailableCamera(setup, changed);
  if (setup.GetNumberOfAvailableCameras() > 0)
    fuzz_support::Check(setup.GetSelectedCamera().IsAvailable, "an available camera is selected");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  const std::string text(fuzz_support::Bytes(data, size));
  KArchiveXML archive("", "");
  if (archive.SetContents(text, true) != 0) return 0;
  ZEzavidSetup setup;
  if (setup.ReadObject(&archive) == 0) CheckRoundTrip(setup);
  CheckMerge(text, setup);
  return 0;
}
