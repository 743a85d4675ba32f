// The settings text of the measuring server as the connection receives it: the block is
// decoded (KCodecZLib), the text set into an XML archive, and CorvexSettings reads it in
// the full form (ReadObject) and, separately, in the member form of the settings file
// (ReadMembers). Bytes that do not decode are taken as the text itself, so that the
// mutations also reach the XML directly.
//
// Beyond not crashing: only probe models are held; settings that read write a text
// that reads back in the same form and writes itself again unchanged; a copy writes
// what its source writes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/ProbeModels/KUnifiedProbeModel.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/Codec/KCodecZLib.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

enum class Form { kFull, kMembers };

int32_t ReadText(CorvexSettings& settings, const std::string& text, Form form) {
  KArchiveXML archive("", "");
  if (archive.SetContents(text, true) != 0) return -1;
  return form == Form::kFull ? settings.ReadObject(&archive) : settings.ReadMembers(&archive);
}

std::string Written(CorvexSettings& settings, Form form) {
  KArchiveXML archive("", "");
  fuzz_support::Check(archive.SetContents("", false) == 0, "a new document is made");
  fuzz_support::Check((form == Form::kFull ? settings.WriteObject(&archive) : settings.WriteMembers(&archive)) == 0,
                      "settings that read are written");
  return archive.GetContents();
}

void CheckHeldModels(const CorvexSettings& settings) {
  for (int32_t i = 0; i < KProbeSelection::kModelCount; ++i) {
    const KAnyObject* model = settings.ProbeSelection.GetProbeModel(i);
    if (model == nullptr) continue;
    fuzz_support::Check(KAnyObject::IsKindOf(model->GetClassID(), KUnifiedProbeModel::s_classRecord.classId),
                        "only probe models are held");
  }
}

void ReadIn(const std::string& text, Form form) {
  CorvexSettings settings;
  const int32_t result = ReadText(settings, text, form);
  CheckHeldModels(settings);
  if (result != 0) return;

  // The first write may still normalise what was read (line ends, a text cut at a NUL);
  // from then on the text is fixed.
  const std::string first = Written(settings, form);
  CorvexSettings back;
  fuzz_support::Check(ReadText(back, first, form) == 0, "written settings read back in the same form");
  fuzz_support::Check(Written(back, form) == first, "settings read back write the same text");

  CorvexSettings copy(settings);
  fuzz_support::Check(Written(copy, form) == first, "a copy writes what its source writes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  const std::string bytes(fuzz_support::Bytes(data, size));
  std::string text;
  if (KCodecZLib(9).Decode(text, bytes) != 0) text = bytes;
  ReadIn(text, Form::kFull);
  ReadIn(text, Form::kMembers);
  return 0;
}
