#pragma once
// CorvexHardwareConfiguration: the connected hardware as the measuring server reports it
// in its hardware-configuration text (an XML archive with the keys at the top level):
// the active camera and probe, the camera serving the Lumeda probe, the active tip, the
// LED count, the highest scanning rate, and the lists of connected cameras, Stylon
// probes and Lumeda probes. Users read the members directly.
#include <cstdint>
#include <list>
#include <string>

#include "ObjectLib/Model/KAnyObject.h"

class CorvexHardwareConfiguration : public KAnyObject {
  KOBJECT_IDENTITY(CorvexHardwareConfiguration)
 public:
  static constexpr int32_t kErrorRead = 159100;
  static constexpr int32_t kErrorWrite = 159101;

  // XML archives only: another kind restarts the chain with 159100 (read) or 159101
  // (write). Reading: a key that cannot be read keeps its member. A missing
  // "LumedaCameraSerialNumber" is tolerated (one dismissed trace of 159100). Any other
  // missing key or list gives 159100 appended, and then the tip keys are not read; when
  // all are there, a missing tip radius or tip number becomes -1.0 or 12. Writing: every
  // key is written even after a failure, then 159101 appended when one failed.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  // Whole texts, byte by byte; false on an empty list.
  bool IsCameraConnected(const std::string& serialNumber) const;
  bool IsStylonConnected(const std::string& serialNumber) const;
  bool IsLumedaProbeConnected(const std::string& serialNumber) const;

  std::string ActiveCameraSerialNumber;
  std::string ActiveProbeSerialNumber;
  std::string LumedaCameraSerialNumber;
  int32_t ActiveProbeTipNumber = 12;
  double ActiveProbeTipRadius = -1.0;
  uint32_t TotalNumberOfLeds = 0;
  double MaxScanningRateInHz = 0.0;
  std::list<std::string> ConnectedCameraSerialNumbers;
  std::list<std::string> ConnectedStylonList;
  std::list<std::string> ConnectedLumedaProbeList;
};
