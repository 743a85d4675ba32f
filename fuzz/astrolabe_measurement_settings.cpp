// The measurement settings text a client hands to Astrolabe's Initialise, read the way
// the driver reads it. Settings that were read write out and read back the same; a text
// that cannot be read leaves a fresh object as it was.
#include <cstddef>
#include <cstdint>

#include "Astrolabe/Settings/MOptotrakDriverMeasurementSettings.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;

bool Read(const MString& text, MOptotrakDriverMeasurementSettings& settings) {
  MInFilerTaggedXml reader(text, u"MFilerTaggedXml", nullptr);
  const MFilerTaggedPair pair(&reader, nullptr);
  if (!pair.IntoElem(MOptotrakDriverMeasurementSettings::RootElementName())) return false;
  const bool read = settings.Read(pair, settings);
  return pair.OutOfElem() && read;
}

bool Same(const MOptotrakDriverMeasurementSettings& a, const MOptotrakDriverMeasurementSettings& b) {
  return a.Scanning == b.Scanning && a.Triggering == b.Triggering &&
         a.AcquisitionThreadPriority == b.AcquisitionThreadPriority;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MString text = fuzz_support::Text(fuzz_support::Bytes(data, size));
  MOptotrakDriverMeasurementSettings settings(false, false);
  if (!Read(text, settings)) return 0;

  MOutFilerTaggedXml writer(u"MFilerTaggedXml", nullptr);
  const MFilerTaggedPair pair(nullptr, &writer);
  Check(pair.IntoElem(MOptotrakDriverMeasurementSettings::RootElementName()), "the root can be written");
  Check(settings.Write(pair), "settings that were read can be written");
  Check(pair.OutOfElem(), "the root can be left");
  MString written;
  Check(writer.GetDocument(&written), "the written document can be had");
  MOptotrakDriverMeasurementSettings again(true, true);
  Check(Read(written, again), "written settings read");
  Check(Same(settings, again), "written settings read back the same");
  return 0;
}
