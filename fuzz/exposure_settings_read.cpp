// The exposure calculator settings file on any bytes, handled as the loader handles it:
// the document through KArchiveXML::SetContents, the settings through ReadObject under
// "ExposureCalculatorSettings", written back under that name when the read fails.
// Beyond not crashing: the document the loader would save parses again, and settings
// that were read are written to a new document and read back to the same values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Exposure/VelaExposureCalculatorSettings.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/Archive/Xml/KXmlValueText.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

constexpr char kName[] = "ExposureCalculatorSettings";

// The double is stored at 15 digits, so what comes back is the value of its text: it is
// written as the same text.
bool SameValues(const VelaExposureCalculatorSettings& a, const VelaExposureCalculatorSettings& b) {
  VelaExposureCalculatorSettings aligned = b;
  aligned.LedMaxDutyCycle_1_5a = a.LedMaxDutyCycle_1_5a;
  return SameKeys(a, aligned) &&
         KXmlValueText::Format(a.LedMaxDutyCycle_1_5a) == KXmlValueText::Format(b.LedMaxDutyCycle_1_5a);
}

void CheckRoundTrip(VelaExposureCalculatorSettings& settings) {
  KArchiveXML archive("", "");
  fuzz_support::Check(archive.SetContents("", false) == 0, "a new document is made");
  fuzz_support::Check(archive.WriteObject(kName, settings) == 0, "the settings are written");
  KArchiveXML reader("", "");
  fuzz_support::Check(reader.SetContents(archive.GetContents(), true) == 0, "the written settings parse");
  VelaExposureCalculatorSettings back;
  fuzz_support::Check(reader.ReadObject(kName, back) == 0, "the written settings read");
  fuzz_support::Check(SameValues(settings, back), "the settings read back to the same values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  KArchiveXML archive("", "");
  if (archive.SetContents(std::string(fuzz_support::Bytes(data, size)), false) != 0) return 0;
  VelaExposureCalculatorSettings settings;
  if (archive.ReadObject(kName, settings) != 0) (void)archive.WriteObject(kName, settings);
  KArchiveXML saved("", "");
  fuzz_support::Check(saved.SetContents(archive.GetContents(), true) == 0, "the document to be saved parses");
  CheckRoundTrip(settings);
  return 0;
}
