// The probe-model archive read from any XML text (KUnifiedProbeModelArchive::ReadObject
// over KArchiveXML::SetContents), so that the models its list makes from stored class
// ids, their nesting and their matrix texts meet hostile input. Beyond not crashing:
// every listed model is a probe model, and an archive that reads is written, read back
// and written again to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/ProbeModels/KUnifiedProbeModelArchive.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/XmlWritten.h"

namespace {

bool HoldsNul(KUnifiedProbeModelArchive& archive) {
  for (const std::string* text : {&archive.Version, &archive.ProbeName, &archive.ProbeSerialNumber})
    if (text->find('\0') != std::string::npos) return true;
  for (KUnifiedProbeModel* model : archive.ProbeModels) {
    KCalibrationRecord& record = model->GetCalibrationRecord();
    for (const std::string* text : {&record.Agent, &record.Date, &record.Time})
      if (text->find('\0') != std::string::npos) return true;
  }
  return false;
}

std::string Written(KUnifiedProbeModelArchive& models) { return fuzz_support::WrittenXml(models, "a model archive is written"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  KArchiveXML archive("", "");
  if (archive.SetContents(std::string(fuzz_support::Bytes(data, size)), true) != 0) return 0;
  KUnifiedProbeModelArchive models;
  const int32_t result = models.ReadObject(&archive);
  for (KUnifiedProbeModel* model : models.ProbeModels)
    fuzz_support::Check(model != nullptr && KAnyObject::IsKindOf(model->GetClassID(), KUnifiedProbeModel::s_classRecord.classId),
                        "only probe models are listed");
  if (result != 0 || HoldsNul(models)) return 0;

  const std::string first = Written(models);
  KArchiveXML reader("", "");
  fuzz_support::Check(reader.SetContents(first, true) == 0, "a written model archive parses");
  KUnifiedProbeModelArchive back;
  fuzz_support::Check(back.ReadObject(&reader) == 0, "a written model archive reads");
  fuzz_support::Check(back.ProbeModels.size() == models.ProbeModels.size(), "every model reads back");
  fuzz_support::Check(Written(back) == first, "a model archive read back writes the same text");
  return 0;
}
