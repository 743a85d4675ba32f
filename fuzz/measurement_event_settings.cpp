// The measurement-event settings text a client hands to Initialise, read by the
// measurement-event helper: either it raises, or it sets one of the three groupings,
// and that grouping's name, written as a client would, reads back as the same grouping.
#include <cstddef>
#include <cstdint>
#include <string>

#include "BasicLib/MException.h"
#include "DeviceDriver/MMeasurementEventHelper.h"
#include "DeviceDriver/MMeasurementEventSettings.h"
#include "Platform/Text/Utf.h"
#include "fuzz/support/FuzzSupport.h"

using fuzz_support::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MString text = fuzz_support::Text(fuzz_support::Bytes(data, size));
  MMeasurementEventHelper<void*> helper;
  const uint32_t before = helper.GetGrouping();
  try {
    helper.SetSettings(text);
  } catch (const MException&) {
    Check(helper.GetGrouping() == before, "a text that cannot be read leaves the grouping alone");
    return 0;
  }
  const uint32_t grouping = helper.GetGrouping();
  Check(grouping <= kGroupingBoth, "the grouping is one of the three");

  const std::string name = Platform::Utf16ToUtf8(MMeasurementEventSettings::GroupingToString(grouping).Str());
  MMeasurementEventHelper<void*> again;
  again.GetGrouping() = grouping == kGroupingBoth ? kGroupingSinglePoint : kGroupingBoth;
  fuzz_support::MustNotRaise(
      [&] {
        again.SetSettings(MString(Platform::Utf8ToUtf16(
            "<MFilerTaggedXml><MeasurementEventSettings><Version type=\"uint\">1</Version><Grouping type=\"string\">" +
            name + "</Grouping></MeasurementEventSettings></MFilerTaggedXml>")));
      },
      "a grouping's own name reads");
  Check(again.GetGrouping() == grouping, "the grouping's name reads back as the same grouping");
  return 0;
}
