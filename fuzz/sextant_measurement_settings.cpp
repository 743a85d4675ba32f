// The measurement settings text a client hands to Sextant's Initialise
// ("QVOcmmMeasurementSettings"), read the way the driver reads it. Settings that were
// read write out and read back the same.
#include <cstddef>
#include <cstdint>

#include "BasicLib/MTaggedSettingsText.h"
#include "Sextant/Settings/MOcmmMeasurementSettings.h"
#include "fuzz/support/FuzzSupport.h"

using fuzz_support::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MString text = fuzz_support::Text(fuzz_support::Bytes(data, size));
  MOcmmMeasurementSettings settings;
  if (!settings.ReadFromText(text)) return 0;
  Check(settings.ScanningFrequency == 25.0 && settings.ExpectedTriggerFrequency == 0.0,
        "the frequencies are not part of the text");

  MString written;
  Check(WriteSettingsText(settings, MOcmmMeasurementSettings::RootElementName(), written),
        "settings that were read can be written");
  MOcmmMeasurementSettings again;
  again.Scanning = !settings.Scanning;
  again.Triggering = !settings.Triggering;
  Check(again.ReadFromText(written), "written settings read");
  Check(again.Scanning == settings.Scanning && again.Triggering == settings.Triggering,
        "written settings read back the same");
  return 0;
}
