// The probe selection read from any XML text (KProbeSelection::ReadObject over
// KArchiveXML::SetContents), both from the root and as the settings tree holds it under
// "ProbeSelection", so that the models it makes from stored class ids, their nesting and
// their matrix texts meet hostile input. Beyond not crashing: only probe models are
// held, and a selection that reads is written, read back and written again to the same
// text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/ProbeModels/KUnifiedProbeModel.h"
#include "CorvexLib/Settings/KProbeSelection.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/XmlWritten.h"

namespace {

bool HoldsNul(const KProbeSelection& selection) {
  for (const std::string* text : {&selection.SelectedUserDefinedProbe, &selection.SelectedStylonSerialNumber,
                                  &selection.SelectedLumedaProbeSerialNumber, &selection.SelectedActiveProbeSerialNumber})
    if (text->find('\0') != std::string::npos) return true;
  for (int32_t i = 0; i < KProbeSelection::kModelCount; ++i) {
    const auto* model = dynamic_cast<const KUnifiedProbeModel*>(selection.GetProbeModel(i));
    if (model == nullptr) continue;
    auto& record = const_cast<KUnifiedProbeModel*>(model)->GetCalibrationRecord();
    for (const std::string* text : {&record.Agent, &record.Date, &record.Time})
      if (text->find('\0') != std::string::npos) return true;
  }
  return false;
}

void CheckHeldModels(const KProbeSelection& selection) {
  for (int32_t i = 0; i < KProbeSelection::kModelCount; ++i) {
    const KAnyObject* model = selection.GetProbeModel(i);
    if (model == nullptr) continue;
    fuzz_support::Check(KAnyObject::IsKindOf(model->GetClassID(), KUnifiedProbeModel::s_classRecord.classId),
                        "only probe models are held");
  }
}

std::string Written(KProbeSelection& selection) { return fuzz_support::WrittenXml(selection, "a selection is written"); }

void CheckRoundTrip(KProbeSelection& selection) {
  if (HoldsNul(selection)) return;  // a text ends at its NUL when written
  const std::string first = Written(selection);
  KArchiveXML reader("", "");
  fuzz_support::Check(reader.SetContents(first, true) == 0, "a written selection parses");
  KProbeSelection back;
  fuzz_support::Check(back.ReadObject(&reader) == 0, "a written selection reads");
  fuzz_support::Check(Written(back) == first, "a selection read back writes the same text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  KArchiveXML archive("", "");
  if (archive.SetContents(std::string(fuzz_support::Bytes(data, size)), true) != 0) return 0;

  KProbeSelection atRoot;
  const int32_t rootResult = atRoot.ReadObject(&archive);
  CheckHeldModels(atRoot);
  if (rootResult == 0) CheckRoundTrip(atRoot);

  KProbeSelection named;
  const int32_t namedResult = archive.ReadObject("ProbeSelection", named);
  CheckHeldModels(named);
  if (namedResult == 0) CheckRoundTrip(named);
  return 0;
}
