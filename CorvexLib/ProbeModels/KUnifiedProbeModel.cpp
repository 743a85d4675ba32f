/*
 * Handles the part common to the probe models: the calibration record and the marker matrix.
 * Derived classes call these methods first and add their own keys after them.
 */
#include "CorvexLib/ProbeModels/KUnifiedProbeModel.h"

#include <utility>

#include "ObjectLib/Archive/KArchive.h"

KOBJECT_IDENTITY_DEFINE(KUnifiedProbeModel, KAnyObject, 12501)

void KUnifiedProbeModel::CopyFrom(const KAnyObject* source) {
  const auto* const other = dynamic_cast<const KUnifiedProbeModel*>(source);
  if (other == nullptr) return;
  // CopyFrom moves just the record's texts, leaving its object part alone.
  m_calibrationRecord.CopyFrom(&other->m_calibrationRecord);
  m_markers = other->m_markers;
}

int32_t KUnifiedProbeModel::ReadObject(KArchive* archive) {
  bool failed = archive->ReadObject("CalibrationRecord", m_calibrationRecord) != 0;
  failed |= ReadMatrix(archive, "Markers", m_markers) != 0;
  return failed ? KSetRootError(kErrorRead) : 0;
}

int32_t KUnifiedProbeModel::WriteObject(KArchive* archive) {
  bool failed = archive->WriteObject("CalibrationRecord", m_calibrationRecord) != 0;
  failed |= WriteMatrix(archive, "Markers", m_markers) != 0;
  return failed ? KSetRootError(kErrorWrite) : 0;
}

int32_t KUnifiedProbeModel::ReadMatrix(KArchive* archive, const char* key, FltMatrix& member) {
  FltMatrix read;
  const int32_t result = archive->ReadObject(key, &read);
  // Only a complete read replaces the member; reading straight into it could leave a half-changed
  // matrix after a failure.
  if (result == 0) member = std::move(read);
  return result;
}

int32_t KUnifiedProbeModel::WriteMatrix(KArchive* archive, const char* key, const FltMatrix& member) {
  return archive->WriteObject(key, &member);
}
