/*
 * Loads and stores the hardware report through an XML archive and answers whether a serial number
 * is in one of its lists. Reading has two stages: the general keys, where a failure other than a
 * missing Lumeda camera ends the read, and then the two tip keys, which fall back to fixed values.
 */
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"

#include <algorithm>

#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorSite.h"

KOBJECT_IDENTITY_DEFINE(CorvexHardwareConfiguration, KAnyObject, 1591)

namespace {

constexpr int32_t kClassNumber = 1591;

bool Contains(const std::list<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

int32_t CorvexHardwareConfiguration::ReadObject(KArchive* archive) {
  // The cast also gives null for a null archive, which therefore ends in the same error as an
  // archive of another kind.
  auto* const xml = dynamic_cast<KArchiveXML*>(archive);
  if (xml == nullptr) return KSetRootError(kErrorRead);

  bool failed = false;
  // The |= operator evaluates its right side even when failed is already true, so one bad key does
  // not stop the later ones from being read.
  failed |= xml->Read("ActiveCameraSerialNumber", &ActiveCameraSerialNumber) != 0;
  failed |= xml->Read("ActiveProbeSerialNumber", &ActiveProbeSerialNumber) != 0;
  // Older servers do not name the Lumeda camera.
  if (KTolerated([&] { return xml->Read("LumedaCameraSerialNumber", &LumedaCameraSerialNumber); }) != 0)
    KTraceDismissedError(kErrorRead, kClassNumber, __LINE__, this);
  failed |= xml->ReadContainer("ConnectedCameraSerialNumbers", ConnectedCameraSerialNumbers) != 0;
  failed |= xml->ReadContainer("ConnectedStylonList", ConnectedStylonList) != 0;
  failed |= xml->ReadContainer("ConnectedLumedaProbeList", ConnectedLumedaProbeList) != 0;
  failed |= xml->Read("MaxScanningRateInHz", &MaxScanningRateInHz) != 0;
  failed |= xml->Read("TotalNumberOfLeds", &TotalNumberOfLeds) != 0;
  // Leaving here keeps the earlier tip values beside the keys that were read, so after a failure
  // the object can hold old and new data together.
  if (failed) return KSetError(kErrorRead);

  // Without a probe there is no tip: the keys may be missing.
  if (KTolerated([&] { return xml->Read("ActiveProbeTipRadius", &ActiveProbeTipRadius); }) != 0)
    ActiveProbeTipRadius = -1.0;
  // The reset matters when the object is reused: with tip number 5 from an earlier read and no key
  // now, it becomes 12 and does not stay 5.
  if (KTolerated([&] { return xml->Read("ActiveProbeTipNumber", &ActiveProbeTipNumber); }) != 0)
    ActiveProbeTipNumber = 12;
  return 0;
}

int32_t CorvexHardwareConfiguration::WriteObject(KArchive* archive) {
  auto* const xml = dynamic_cast<KArchiveXML*>(archive);
  if (xml == nullptr) return KSetRootError(kErrorWrite);

  bool failed = false;
  // The scanning rate goes out first but is read seventh, so the two methods depend on keys being
  // found by name and not by position.
  failed |= xml->Write("MaxScanningRateInHz", MaxScanningRateInHz) != 0;
  failed |= xml->Write("TotalNumberOfLeds", TotalNumberOfLeds) != 0;
  failed |= xml->Write("ActiveCameraSerialNumber", ActiveCameraSerialNumber) != 0;
  failed |= xml->Write("ActiveProbeSerialNumber", ActiveProbeSerialNumber) != 0;
  failed |= xml->Write("ActiveProbeTipRadius", ActiveProbeTipRadius) != 0;
  failed |= xml->Write("ActiveProbeTipNumber", ActiveProbeTipNumber) != 0;
  failed |= xml->Write("LumedaCameraSerialNumber", LumedaCameraSerialNumber) != 0;
  failed |= xml->WriteContainer("ConnectedCameraSerialNumbers", ConnectedCameraSerialNumbers) != 0;
  failed |= xml->WriteContainer("ConnectedStylonList", ConnectedStylonList) != 0;
  failed |= xml->WriteContainer("ConnectedLumedaProbeList", ConnectedLumedaProbeList) != 0;
  return failed ? KSetError(kErrorWrite) : 0;
}

bool CorvexHardwareConfiguration::IsCameraConnected(const std::string& serialNumber) const {
  return Contains(ConnectedCameraSerialNumbers, serialNumber);
}

bool CorvexHardwareConfiguration::IsStylonConnected(const std::string& serialNumber) const {
  return Contains(ConnectedStylonList, serialNumber);
}

bool CorvexHardwareConfiguration::IsLumedaProbeConnected(const std::string& serialNumber) const {
  return Contains(ConnectedLumedaProbeList, serialNumber);
}
