/*
 * Keeps the list of known cameras, loads and saves it through an XML archive, and brings it into
 * line with the connected hardware. MergeCameraSetup adds cameras and refreshes their
 * availability; SelectAvailableCamera judges by those flags, so it follows the present hardware
 * only after a merge. Both make selection changes through SetCameraSpecificSettings, which keeps
 * m_count in step when it appends. They only ever raise the caller's changed flag, so one flag can
 * gather both outcomes.
 */
#include "CorvexLib/Settings/ZEzavidSetup.h"

#include <algorithm>

#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/KErrorSite.h"

KOBJECT_IDENTITY_DEFINE(ZEzavidSetup, KAnyObject, 929)

namespace {

constexpr char kListKey[] = "CameraSpecificSettings";
constexpr char kListWordKey[] = "CameraSpecificSettings_AL";
constexpr char kJumpFileSuffix[] = "_points";

// Priorities are 32-bit words read from the settings: one past the largest wraps round
// instead of overflowing.
int32_t NextOf(int32_t priority) { return static_cast<int32_t>(static_cast<uint32_t>(priority) + 1u); }

}  // namespace

int32_t ZEzavidSetup::ReadObject(KArchive* archive) {
  auto* const xml = dynamic_cast<KArchiveXML*>(archive);
  if (xml == nullptr) return KSetRootError(kErrorReadNotXml);
  bool failed = xml->ReadObjectContainer(kListKey, m_cameras) != 0;
  // Set even when the read failed, so that the cameras read before the failure stay reachable. The
  // word below is still tried, because |= evaluates its right side regardless.
  m_count = m_cameras.size();
  failed |= xml->Read(kListWordKey, &CameraSpecificSettings_AL) != 0;
  return failed ? KSetError(kErrorRead) : 0;
}

int32_t ZEzavidSetup::WriteObject(KArchive* archive) {
  auto* const xml = dynamic_cast<KArchiveXML*>(archive);
  if (xml == nullptr) return KSetRootError(kErrorWriteNotXml);
  if (m_count == 0) m_cameras.clear();
  bool failed = xml->WriteContainer(kListKey, m_cameras) != 0;
  m_count = m_cameras.size();
  failed |= xml->Write(kListWordKey, CameraSpecificSettings_AL) != 0;
  return failed ? KSetError(kErrorWrite) : 0;
}

uint64_t ZEzavidSetup::GetNumberOfAvailableCameras() const {
  uint64_t available = 0;
  for (uint64_t i = 0; i < m_count; ++i) available += m_cameras.at(i).IsAvailable ? 1 : 0;
  return available;
}

ZEzavidSpecificSettings& ZEzavidSetup::GetSelectedCamera() {
  // m_count stays 0, so the loop is skipped and at(0) returns the new default camera.
  if (m_cameras.empty()) m_cameras.emplace_back();
  for (uint64_t i = 0; i < m_count; ++i)
    if (m_cameras.at(i).Selected) return m_cameras.at(i);
  return m_cameras.at(0);
}

ZEzavidSpecificSettings& ZEzavidSetup::GetCameraSpecificSettings(std::string serialNumber) {
  for (uint64_t i = 0; i < m_count; ++i)
    if (m_cameras.at(i).CameraSerialNumber == serialNumber) return m_cameras.at(i);
  return m_cameras.at(0);
}

void ZEzavidSetup::SetCameraSpecificSettings(ZEzavidSpecificSettings settings) {
  if (m_count == 0) m_cameras.clear();
  bool found = false;
  // Runs on after a match, since cameras further along may still have to be deselected.
  for (uint64_t i = 0; i < m_count; ++i) {
    ZEzavidSpecificSettings& camera = m_cameras.at(i);
    if (camera.CameraSerialNumber == settings.CameraSerialNumber) {
      camera = settings;
      found = true;
    } else if (settings.Selected) {
      camera.Selected = false;
    }
  }
  if (found) return;
  // An uncounted camera beyond the count gives way to the new one.
  m_cameras.resize(m_count);
  m_cameras.push_back(std::move(settings));
  ++m_count;
}

void ZEzavidSetup::SelectAvailableCamera(ZEzavidSetup& setup, bool& changed) {
  // The count is tested first because GetSelectedCamera would add a default camera to an empty
  // list.
  if (setup.m_count == 0 || setup.GetSelectedCamera().IsAvailable) return;
  for (uint64_t i = 0; i < setup.m_count; ++i) {
    if (!setup.m_cameras.at(i).IsAvailable) continue;
    // The copy keeps its serial number, so the call below overwrites this entry in place and
    // clears Selected on the others.
    ZEzavidSpecificSettings chosen = setup.m_cameras.at(i);
    chosen.Selected = true;
    setup.SetCameraSpecificSettings(std::move(chosen));
    changed = true;
    return;
  }
}

void ZEzavidSetup::MergeCameraSetup(const CorvexHardwareConfiguration& configuration, ZEzavidSetup& setup,
                                    bool& changed) {
  int32_t nextPriority = -1;
  for (uint64_t i = 0; i < setup.m_count; ++i) nextPriority = std::max(nextPriority, setup.m_cameras.at(i).Priority);
  // Priorities 0 and 2 give 3 for the next camera; an empty list leaves -1 and so gives 0.
  nextPriority = NextOf(nextPriority);

  // Searches the live list, so a serial number that occurs twice among the connected ones is added
  // once.
  const auto isListed = [&setup](const std::string& serialNumber) {
    for (uint64_t i = 0; i < setup.m_count; ++i)
      if (setup.m_cameras.at(i).CameraSerialNumber == serialNumber) return true;
    return false;
  };
  ZEzavidSpecificSettings added;
  for (const std::string& serialNumber : configuration.ConnectedCameraSerialNumbers) {
    if (isListed(serialNumber)) continue;
    added.CameraSerialNumber = serialNumber;
    added.CameraName = serialNumber;
    added.CameraJumpFile = serialNumber + kJumpFileSuffix;
    added.Priority = nextPriority;
    nextPriority = NextOf(nextPriority);
    added.Selected = setup.m_count == 0;
    setup.SetCameraSpecificSettings(added);
    changed = true;
  }

  for (uint64_t i = 0; i < setup.m_count; ++i) {
    ZEzavidSpecificSettings& camera = setup.m_cameras.at(i);
    if (configuration.IsCameraConnected(camera.CameraSerialNumber)) {
      changed |= !camera.IsAvailable;
      camera.IsAvailable = true;
      continue;
    }
    changed |= camera.IsAvailable;
    camera.IsAvailable = false;
    if (!camera.Selected || configuration.ActiveCameraSerialNumber.empty()) continue;
    // An active camera that is not listed falls back to the first one. The copy carries a listed
    // serial number, so the call below overwrites in place and the loop's count and references
    // stay valid.
    ZEzavidSpecificSettings active = setup.GetCameraSpecificSettings(configuration.ActiveCameraSerialNumber);
    active.Selected = true;
    setup.SetCameraSpecificSettings(std::move(active));
    changed = true;
  }

  if (configuration.ConnectedLumedaProbeList.empty() || setup.m_count == 0) return;
  ZEzavidSpecificSettings* lumeda = nullptr;
  ZEzavidSpecificSettings* first = nullptr;
  for (uint64_t i = 0; i < setup.m_count; ++i) {
    ZEzavidSpecificSettings& camera = setup.m_cameras.at(i);
    if (camera.CameraSerialNumber == configuration.LumedaCameraSerialNumber) lumeda = &camera;
    if (camera.Priority == 0) first = &camera;
  }
  if (lumeda == nullptr || first == nullptr || lumeda == first) return;
  // Swaps the two: a Lumeda camera at 2 becomes 0 and the camera that held 0 takes 2, so the set
  // of priorities stays the same.
  first->Priority = lumeda->Priority;
  lumeda->Priority = 0;
  changed = true;
}
