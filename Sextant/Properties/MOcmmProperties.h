#pragma once
// Sextant's two records in the property documents: the driver part (nothing beyond the
// common part but its version) and the connected device with what the measuring server
// reports of its probes, cameras and tip.
#include <cstdint>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"
#include "DeviceDriver/MCommonDeviceProperties.h"
#include "DeviceDriver/MCommonDriverProperties.h"

class MOcmmDriverProperties : public MCommonDriverProperties {
 public:
  static constexpr int32_t kVersion = 1;

  MOcmmDriverProperties() = default;
  MOcmmDriverProperties(const MOcmmDriverProperties&) = default;
  MOcmmDriverProperties& operator=(const MOcmmDriverProperties&) = default;

  // After the common part: "Version" (int, 1). A missing "Version" reads as 0; one of
  // 2 or more fails the read.
  bool ReadImpTagged(const MFilerTaggedPair& pair, const MString& tag,
                     const MCommonDriverProperties& defaults) override;
  bool WriteImpTagged(const MFilerTaggedPair& pair, const MString& tag) const override;
};

class MOcmmDeviceProperties : public MCommonDeviceProperties {
 public:
  static constexpr int32_t kVersion = 1;
  static constexpr int32_t kNoStylonTip = 12;  // this tip number and above: no tip

  MOcmmDeviceProperties() = default;
  // Every member, the common texts and the button list included.
  MOcmmDeviceProperties(const MOcmmDeviceProperties& other);
  MOcmmDeviceProperties& operator=(const MOcmmDeviceProperties& other);

  // After the common part: "Version" (int, 1), then the ten values in the order below
  // (the Lumeda serial before the cameras). Values missing from the text take the
  // defaults below, whatever `defaults` holds; a "Version" above 1 fails the read.
  bool ReadImpTagged(const MFilerTaggedPair& pair, const MString& tag,
                     const MCommonDeviceProperties& defaults) override;
  bool WriteImpTagged(const MFilerTaggedPair& pair, const MString& tag) const override;

  MString ConnectedStylonSerial;
  MString ConnectedCameras;  // each camera's serial number followed by one space
  MString ConnectedLumedaProbeSerial;
  MString ActiveProbeSerial;
  MString Corvexversion;
  double MaxScanningFrequency = 0.0;  // Hz
  int32_t StylonTipNumber = kNoStylonTip;
  double StylonTipRadius = 0.0;  // mm
  uint32_t StylonTipStatus = 0;
  int32_t NumberOfLEDs = 0;
};
