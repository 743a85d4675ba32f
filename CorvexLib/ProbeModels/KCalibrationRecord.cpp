/*
 * Copies, reads and writes three texts, using the same keys in both directions so that a written
 * record can be read back.
 */
#include "CorvexLib/ProbeModels/KCalibrationRecord.h"

#include "ObjectLib/Archive/KArchive.h"
#include "ObjectLib/KErrorSite.h"

KOBJECT_IDENTITY_DEFINE(KCalibrationRecord, KAnyObject, 12500)

void KCalibrationRecord::CopyFrom(const KAnyObject* source) {
  // The cast also gives null for a null source, which then changes nothing.
  const auto* const other = dynamic_cast<const KCalibrationRecord*>(source);
  if (other == nullptr) return;
  Agent = other->Agent;
  Date = other->Date;
  Time = other->Time;
}

int32_t KCalibrationRecord::ReadObject(KArchive* archive) {
  bool failed = archive->Read("Agent", &Agent) != 0;
  // The call stands on the right of |=, so it runs even after an earlier failure.
  failed |= archive->Read("Date", &Date) != 0;
  failed |= archive->Read("Time", &Time) != 0;
  return failed ? KSetRootError(kErrorRead) : 0;
}

int32_t KCalibrationRecord::WriteObject(KArchive* archive) {
  bool failed = archive->Write("Agent", Agent) != 0;
  failed |= archive->Write("Date", Date) != 0;
  failed |= archive->Write("Time", Time) != 0;
  return failed ? KSetRootError(kErrorWrite) : 0;
}
