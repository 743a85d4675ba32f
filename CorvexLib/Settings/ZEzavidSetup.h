#pragma once
// ZEzavidSetup: the cameras the measuring server knows, one ZEzavidSpecificSettings each,
// with the queries and updates the driver uses to follow the connected hardware.
//
// The list is counted: operations visit only the first count cameras. Reading, writing
// and SetCameraSpecificSettings keep the count equal to the list's size; only
// GetSelectedCamera on an empty list leaves an uncounted default camera behind, which
// the next write or update drops.
//
// The queries return references into the list. A reference is invalid once the list
// grows, so copy a camera before SetCameraSpecificSettings (which may append). Every
// access beyond the list throws std::out_of_range.
#include <cstdint>
#include <string>
#include <vector>

#include "CorvexLib/Settings/ZEzavidSpecificSettings.h"
#include "ObjectLib/Model/KAnyObject.h"

class CorvexHardwareConfiguration;

class ZEzavidSetup : public KAnyObject {
  KOBJECT_IDENTITY(ZEzavidSetup)
 public:
  static constexpr int32_t kErrorRead = 92900;
  static constexpr int32_t kErrorWrite = 92901;
  static constexpr int32_t kErrorWriteNotXml = 92902;
  static constexpr int32_t kErrorReadNotXml = 92903;

  // XML archives only (another kind restarts the chain with 92903 or 92902). Reading a
  // camera that fails keeps the cameras before it, counted, and gives 92900 appended;
  // a missing list leaves it empty. Writing: 92901 appended when the list or its word
  // failed.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  // How many counted cameras are available.
  uint64_t GetNumberOfAvailableCameras() const;
  // The first counted camera that is selected, else the first camera. An empty list
  // first gets one uncounted camera with the defaults.
  ZEzavidSpecificSettings& GetSelectedCamera();
  // The first counted camera with this serial number (byte-wise), else the first camera.
  ZEzavidSpecificSettings& GetCameraSpecificSettings(std::string serialNumber);
  // Overwrites the counted camera of the same serial number or appends a new one; when
  // `settings` is selected, every other counted camera is deselected.
  void SetCameraSpecificSettings(ZEzavidSpecificSettings settings);

  // When the selected camera is unavailable, selects the first available one and sets
  // `changed`. Neither update ever sets `changed` back to false.
  static void SelectAvailableCamera(ZEzavidSetup& setup, bool& changed);
  // Brings the set-up into line with the configuration: adds the new cameras, marks
  // availability, moves the selection off a camera that has gone, and gives the Lumeda
  // camera priority 0 when a Lumeda probe is connected.
  static void MergeCameraSetup(const CorvexHardwareConfiguration& configuration, ZEzavidSetup& setup,
                               bool& changed);

  const std::vector<ZEzavidSpecificSettings>& GetCameras() const { return m_cameras; }
  uint64_t GetCameraCount() const { return m_count; }

  int32_t CameraSpecificSettings_AL = 16;

 private:
  std::vector<ZEzavidSpecificSettings> m_cameras;
  uint64_t m_count = 0;
};
