/*
 * Reads and writes a probe's texts and its list of models through an XML archive, and owns the
 * models. DeleteModels empties the list both before a new read and on destruction.
 */
#include "CorvexLib/ProbeModels/KUnifiedProbeModelArchive.h"

#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/KErrorSite.h"

KOBJECT_IDENTITY_DEFINE(KUnifiedProbeModelArchive, KAnyObject, 12506)

namespace {

constexpr char kModelsKey[] = "ProbeModels";

}  // namespace

KUnifiedProbeModelArchive::~KUnifiedProbeModelArchive() { DeleteModels(); }

void KUnifiedProbeModelArchive::DeleteModels() {
  for (KUnifiedProbeModel* model : ProbeModels) delete model;
  // Without this the vector would keep dangling pointers, and the destructor would delete them
  // again after a read.
  ProbeModels.clear();
}

int32_t KUnifiedProbeModelArchive::ReadObject(KArchive* archive) {
  auto* const xml = dynamic_cast<KArchiveXML*>(archive);
  if (xml == nullptr) return KSetRootError(kErrorReadNotXml);
  bool failed = xml->Read("Version", &Version) != 0;
  failed |= xml->Read("ProbeName", &ProbeName) != 0;
  failed |= xml->Read("ProbeSerialNumber", &ProbeSerialNumber) != 0;
  // This happens even when a text above failed, so after any XML read the old models are gone and
  // pointers to them are invalid.
  DeleteModels();
  failed |= xml->ReadObjectContainer(kModelsKey, ProbeModels) != 0;
  return failed ? KSetRootError(kErrorRead) : 0;
}

int32_t KUnifiedProbeModelArchive::WriteObject(KArchive* archive) {
  auto* const xml = dynamic_cast<KArchiveXML*>(archive);
  if (xml == nullptr) return KSetRootError(kErrorWriteNotXml);
  bool failed = xml->Write("Version", Version) != 0;
  failed |= xml->Write("ProbeName", ProbeName) != 0;
  failed |= xml->Write("ProbeSerialNumber", ProbeSerialNumber) != 0;
  failed |= xml->WriteContainer(kModelsKey, ProbeModels) != 0;
  return failed ? KSetRootError(kErrorWrite) : 0;
}
