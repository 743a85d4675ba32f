/*
 * Loads and saves one camera as a flat series of named values, the settings first and their `_AL`
 * words after them. Both directions use the same keys in the same order, so a key that is renamed
 * or added has to change in both methods. Failures are gathered in one flag and reported once at
 * the end.
 */
#include "CorvexLib/Settings/ZEzavidSpecificSettings.h"

#include "ObjectLib/Archive/KArchive.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorSite.h"

KOBJECT_IDENTITY_DEFINE(ZEzavidSpecificSettings, KAnyObject, 985)

namespace {

constexpr char kDefaultFile[] = "default";

// A key the object reads when it is there; missing, it leaves the member and the chain
// as they were.
template <class T>
void ReadTolerated(KArchive* archive, const char* key, T& member) {
  (void)KTolerated([&] { return archive->Read(key, &member); });
}

}  // namespace

int32_t ZEzavidSpecificSettings::ReadObject(KArchive* archive) {
  // Each step uses |= rather than ||, which would skip the remaining reads after the first failure
  // and leave their members at the old values.
  bool failed = false;
  failed |= archive->Read("CameraSerialNumber", &CameraSerialNumber) != 0;
  failed |= archive->Read("CameraName", &CameraName) != 0;
  failed |= archive->Read("Selected", &Selected) != 0;
  failed |= archive->Read("Priority", &Priority) != 0;
  // Availability is set anew by every merge, so a file without it still reads.
  ReadTolerated(archive, "IsAvailable", IsAvailable);
  failed |= archive->Read("DynamicReferenceActive", &DynamicReferenceActive) != 0;
  // A value such as sub\cam1 is read without failure and then replaced by "default" below.
  failed |= archive->Read("CameraJumpFile", &CameraJumpFile) != 0;
  // Only a plain file name is kept as the jump file.
  if (CameraJumpFile.find('\\') != std::string::npos) CameraJumpFile = kDefaultFile;
  // The backslash test is not applied to the reference files: RoamerReferenceFile has a path with
  // backslashes as its default.
  failed |= archive->Read("DynReferenceFile", &DynReferenceFile) != 0;
  failed |= archive->Read("RoamerReferenceFile", &RoamerReferenceFile) != 0;
  failed |= archive->Read("CameraName_AL", &CameraName_AL) != 0;
  failed |= archive->Read("Selected_AL", &Selected_AL) != 0;
  failed |= archive->Read("Priority_AL", &Priority_AL) != 0;
  ReadTolerated(archive, "IsAvailable_AL", IsAvailable_AL);
  failed |= archive->Read("DynamicReferenceActive_AL", &DynamicReferenceActive_AL) != 0;
  failed |= archive->Read("CameraJumpFile_AL", &CameraJumpFile_AL) != 0;
  failed |= archive->Read("DynReferenceFile_AL", &DynReferenceFile_AL) != 0;
  failed |= archive->Read("RoamerReferenceFile_AL", &RoamerReferenceFile_AL) != 0;
  // Called after the last key, so this entry follows whatever the failed reads put on the chain.
  return failed ? KSetError(kErrorRead) : 0;
}

int32_t ZEzavidSpecificSettings::WriteObject(KArchive* archive) {
  bool failed = false;
  failed |= archive->Write("CameraSerialNumber", CameraSerialNumber) != 0;
  failed |= archive->Write("CameraName", CameraName) != 0;
  failed |= archive->Write("Selected", Selected) != 0;
  failed |= archive->Write("Priority", Priority) != 0;
  // Reading tolerates the absence of this key, but a failure to write it counts like any other.
  failed |= archive->Write("IsAvailable", IsAvailable) != 0;
  failed |= archive->Write("DynamicReferenceActive", DynamicReferenceActive) != 0;
  failed |= archive->Write("CameraJumpFile", CameraJumpFile) != 0;
  failed |= archive->Write("DynReferenceFile", DynReferenceFile) != 0;
  failed |= archive->Write("RoamerReferenceFile", RoamerReferenceFile) != 0;
  failed |= archive->Write("CameraName_AL", CameraName_AL) != 0;
  failed |= archive->Write("Selected_AL", Selected_AL) != 0;
  failed |= archive->Write("Priority_AL", Priority_AL) != 0;
  failed |= archive->Write("IsAvailable_AL", IsAvailable_AL) != 0;
  failed |= archive->Write("DynamicReferenceActive_AL", DynamicReferenceActive_AL) != 0;
  failed |= archive->Write("CameraJumpFile_AL", CameraJumpFile_AL) != 0;
  failed |= archive->Write("DynReferenceFile_AL", DynReferenceFile_AL) != 0;
  failed |= archive->Write("RoamerReferenceFile_AL", RoamerReferenceFile_AL) != 0;
  return failed ? KSetError(kErrorWrite) : 0;
}
