#pragma once
// ZEzavidSpecificSettings: one camera of the camera set-up, identified by its serial
// number: name, selection, priority, availability and its reference files, each with
// the `_AL` word that is carried along and never interpreted. Copies copy every member.
#include <cstdint>
#include <string>

#include "ObjectLib/Model/KAnyObject.h"

class ZEzavidSpecificSettings : public KAnyObject {
  KOBJECT_IDENTITY(ZEzavidSpecificSettings)
 public:
  static constexpr int32_t kErrorRead = 98500;
  static constexpr int32_t kErrorWrite = 98501;

  // Any archive. Every key is read or written even after a failure. Reading: a missing
  // key keeps its member, a jump file holding a backslash becomes "default", and a
  // missing "IsAvailable" or "IsAvailable_AL" is no failure; any other gives 98500
  // appended. Writing: 98501 appended when a key failed.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  std::string GetCameraSerialNumber() const { return CameraSerialNumber; }

  std::string CameraSerialNumber;
  std::string CameraName;
  bool Selected = false;
  int32_t Priority = 0;
  bool IsAvailable = true;
  bool DynamicReferenceActive = false;
  std::string CameraJumpFile = "default";
  std::string DynReferenceFile = "default";
  std::string RoamerReferenceFile = "..\\data\\omnidir.dat";
  int32_t CameraName_AL = 0;
  int32_t Selected_AL = 16;
  int32_t Priority_AL = 16;
  int32_t IsAvailable_AL = 64;
  int32_t DynamicReferenceActive_AL = 16;
  int32_t CameraJumpFile_AL = 16;
  int32_t DynReferenceFile_AL = 16;
  int32_t RoamerReferenceFile_AL = 16;
};
