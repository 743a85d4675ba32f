/*
 * Archives the probe selection in two layers: the reduced one handles four keys, and the full one
 * runs it first, then adds the serial numbers, the model type, three locations with their models,
 * and the words. Failures are collected in a flag, so a bad key does not stop the later ones, and
 * each layer sets its own error code once at the end. A location decides whether the model of the
 * same index passes through the archive. Models are owned by their selection and copied on
 * assignment, so two selections never share one.
 */
#include "CorvexLib/Settings/KProbeSelection.h"

#include <utility>

#include "CorvexLib/ProbeModels/KUnifiedProbeModel.h"
#include "ObjectLib/Archive/KArchive.h"
#include "ObjectLib/KErrorSite.h"

// The class numbers tell the two forms apart in an archive: the driver's settings file holds class
// 924, the server's text class 926.
KOBJECT_IDENTITY_DEFINE(KProbeSelectionRedux, KAnyObject, 924)
KOBJECT_IDENTITY_DEFINE(KProbeSelection, KProbeSelectionRedux, 926)

namespace {

// Highest values accepted when reading; the lowest is 0. Writing does not test them. A probe type
// beyond its limit is ignored, while a model type or location beyond its limit counts as a
// failure.
constexpr int32_t kLastProbeType = 1;
constexpr int32_t kLastModelType = 3;
constexpr int32_t kLastLocation = 2;

// Indices start at 0, so the keys run from ProbeModelsLocation0 to ProbeModelsLocation2.
std::string LocationKey(int32_t index) { return "ProbeModelsLocation" + std::to_string(index); }
std::string ModelKey(int32_t index) { return "ProbeModel" + std::to_string(index); }

// The words of the full selection in archive order. The locations word stands under
// two keys and the models word twice: the server's settings text carries them so.
using WordMember = int32_t KProbeSelection::*;
// Reading, writing and assignment all walk this table. On reading, a later row for the same member
// overrides an earlier one: 16 under ProbeModelLocation_AL and 32 under ProbeModelsLocation_AL
// leave 32. If the later key fails, the 16 stays.
constexpr std::pair<const char*, WordMember> kWords[] = {
    {"ProbeModelLocation_AL", &KProbeSelection::ProbeModelsLocation_AL},
    {"ProbeModels_AL", &KProbeSelection::ProbeModels_AL},
    {"SelectedStylonSerialNumber_AL", &KProbeSelection::SelectedStylonSerialNumber_AL},
    {"SelectedLumedaProbeSerialNumber_AL", &KProbeSelection::SelectedLumedaProbeSerialNumber_AL},
    {"SelectedActiveProbeSerialNumber_AL", &KProbeSelection::SelectedActiveProbeSerialNumber_AL},
    {"ProbeModels_AL", &KProbeSelection::ProbeModels_AL},
    {"ProbeModelsLocation_AL", &KProbeSelection::ProbeModelsLocation_AL},
};

// Reads an integer key into `member` only when it reads and lies in [0, last]; false
// when the key failed or the value is out of range.
bool ReadRanged(KArchive* archive, const std::string& key, int32_t last, int32_t& member) {
  // The value goes through a local so that a bad one never reaches the member: with a last of 2, a
  // stored 5 returns false and the member keeps its value.
  int32_t value = 0;
  if (archive->Read(key, &value) != 0 || value < 0 || value > last) return false;
  member = value;
  return true;
}

}  // namespace

// ---- reduced selection ----

int32_t KProbeSelectionRedux::ReadObject(KArchive* archive) {
  bool failed = archive->Read("SelectedUserDefinedProbe", &SelectedUserDefinedProbe) != 0;
  int32_t type = 0;
  if (archive->Read("SelectedProbeType", &type) != 0)
    failed = true;
  else if (type >= 0 && type <= kLastProbeType)
    SelectedProbeType = type;
  // The operator |= always evaluates its right side; a short-circuiting || would skip the
  // remaining reads after the first failure.
  failed |= archive->Read("SelectedProbeType_AL", &SelectedProbeType_AL) != 0;
  failed |= archive->Read("SelectedUserDefinedProbe_AL", &SelectedUserDefinedProbe_AL) != 0;
  return failed ? KSetError(kErrorRead) : 0;
}

int32_t KProbeSelectionRedux::WriteObject(KArchive* archive) {
  bool failed = archive->Write("SelectedUserDefinedProbe", SelectedUserDefinedProbe) != 0;
  // Written as it stands; ReadObject would pass over a value other than 0 or 1 and keep the type
  // it already has.
  failed |= archive->Write("SelectedProbeType", SelectedProbeType) != 0;
  failed |= archive->Write("SelectedProbeType_AL", SelectedProbeType_AL) != 0;
  failed |= archive->Write("SelectedUserDefinedProbe_AL", SelectedUserDefinedProbe_AL) != 0;
  return failed ? KSetError(kErrorWrite) : 0;
}

// ---- full selection ----

KProbeSelection::KProbeSelection(const KProbeSelection& source) : KProbeSelectionRedux() { *this = source; }

KProbeSelection::~KProbeSelection() = default;

KProbeSelection& KProbeSelection::operator=(const KProbeSelection& source) {
  // Needed for more than speed: SetProbeModel deletes the held model before copying, so on
  // self-assignment it would copy from a deleted object.
  if (this == &source) return *this;
  // Brings over the four reduced members, including the two words that kWords does not list.
  KProbeSelectionRedux::operator=(source);
  SelectedStylonSerialNumber = source.SelectedStylonSerialNumber;
  SelectedLumedaProbeSerialNumber = source.SelectedLumedaProbeSerialNumber;
  SelectedActiveProbeSerialNumber = source.SelectedActiveProbeSerialNumber;
  ProbeModelsLocation = source.ProbeModelsLocation;
  ProbeModelType = source.ProbeModelType;
  // An index that is empty in the source is emptied here too.
  for (int32_t i = 0; i < kModelCount; ++i) SetProbeModel(i, source.GetProbeModel(i));
  for (const auto& [key, member] : kWords) this->*member = source.*member;
  return *this;
}

void KProbeSelection::SetSelectedActiveProbe(std::string serialNumber, uint32_t modelType) {
  SelectedActiveProbeSerialNumber = std::move(serialNumber);
  // A type above the int32_t range turns negative, for example 4294967295 becomes -1, and
  // ReadRanged would later refuse it.
  ProbeModelType = static_cast<int32_t>(modelType);
}

// The caller keeps ownership of the model, which must not be the one held at this index, as that
// is deleted first. An index outside 0 to 2, negative ones included, makes at() throw.
void KProbeSelection::SetProbeModel(int32_t index, const KAnyObject* model) {
  std::unique_ptr<KAnyObject>& held = m_probeModels.at(static_cast<size_t>(index));
  held.reset();
  // Every kind of probe model is kept: a model dropped here would leave a location of 0
  // without its model, and the selection would then write a text it cannot read back.
  if (model != nullptr && KAnyObject::IsKindOf(model->GetClassID(), KUnifiedProbeModel::s_classRecord.classId))
    held.reset(KAnyObject::CreateCopy(model));
}

int32_t KProbeSelection::ReadObject(KArchive* archive) {
  bool failed = KProbeSelectionRedux::ReadObject(archive) != 0;
  failed |= archive->Read("SelectedStylonSerialNumber", &SelectedStylonSerialNumber) != 0;
  failed |= archive->Read("SelectedLumedaProbeSerialNumber", &SelectedLumedaProbeSerialNumber) != 0;
  failed |= archive->Read("SelectedActiveProbeSerialNumber", &SelectedActiveProbeSerialNumber) != 0;
  failed |= !ReadRanged(archive, "ProbeModelType", kLastModelType, ProbeModelType);
  for (int32_t i = 0; i < kModelCount; ++i) {
    failed |= !ReadRanged(archive, LocationKey(i), kLastLocation, ProbeModelsLocation.at(static_cast<size_t>(i)));
    // The test uses the member, not the text: after a failed location read the earlier value
    // decides. A stored 5 over the default 1 counts as a failure and reads no model, while over an
    // earlier 0 the model is still read. When the location is not 0, a model already held stays in
    // place.
    if (ProbeModelsLocation.at(static_cast<size_t>(i)) != kModelHeldHere) continue;
    // Only a probe model may be made here: the text comes from outside, and any other
    // registered class would be held as one.
    std::unique_ptr<KAnyObject>& held = m_probeModels.at(static_cast<size_t>(i));
    // Ownership leaves the unique_ptr while the archive works on the raw pointer, since an empty
    // index gets its new object that way. The reset below takes back whatever the pointer then
    // holds, also after a failure.
    KAnyObject* model = held.release();
    failed |= archive->ReadObjectOfKind(ModelKey(i), model, KUnifiedProbeModel::s_classRecord.classId) != 0;
    held.reset(model);
  }
  for (const auto& [key, member] : kWords) failed |= archive->Read(key, &(this->*member)) != 0;
  return failed ? KSetError(kErrorRead) : 0;
}

int32_t KProbeSelection::WriteObject(KArchive* archive) {
  bool failed = KProbeSelectionRedux::WriteObject(archive) != 0;
  failed |= archive->Write("SelectedStylonSerialNumber", SelectedStylonSerialNumber) != 0;
  failed |= archive->Write("SelectedLumedaProbeSerialNumber", SelectedLumedaProbeSerialNumber) != 0;
  failed |= archive->Write("SelectedActiveProbeSerialNumber", SelectedActiveProbeSerialNumber) != 0;
  failed |= archive->Write("ProbeModelType", ProbeModelType) != 0;
  for (int32_t i = 0; i < kModelCount; ++i) {
    // A model held under location 1 or 2 stays in memory but is not written.
    const int32_t location = ProbeModelsLocation.at(static_cast<size_t>(i));
    failed |= archive->Write(LocationKey(i), location) != 0;
    KAnyObject* const model = m_probeModels.at(static_cast<size_t>(i)).get();
    if (location == kModelHeldHere && model != nullptr) failed |= archive->WriteObject(ModelKey(i), model) != 0;
  }
  for (const auto& [key, member] : kWords) failed |= archive->Write(key, this->*member) != 0;
  return failed ? KSetError(kErrorWrite) : 0;
}
