#pragma once
// The bookkeeping of one acquisition run that turns the tray's poses into sampled tool
// cycles: which latest pose is new, where a tactile run's numbering starts, which
// frame a pose fills, and what the probe's LEDs should show for it.
#include <cstdint>

#include "DeviceDriver/MCycleSamplingTool.h"
#include "Tooltray/ToolTrayClient/ToolTrayPose.h"

class MOptotrakPoseSampler {
 public:
  // LED states of the tray's SetVisibleLed.
  static constexpr int32_t kLedsOff = 0;
  static constexpr int32_t kLedsValid = 1;
  static constexpr int32_t kLedsInvalid = 3;
  static constexpr int32_t kLedsValidExternal = 4;
  static constexpr int32_t kLedsInvalidExternal = 6;

  // A new run: laser scanner or tactile probe, external clock or not.
  void Begin(bool scanning, bool triggering);

  // The tray's latest pose: false when its frame is the one taken last (the same pose
  // is never delivered twice in a row).
  bool AcceptLatest(const CToolTrayPose& pose);
  // A pose from the tray's queue: the first one of a tactile run starts the numbering.
  void AcceptQueued(const CToolTrayPose& pose);

  // Scanning: the scanner (mount) frame from the pose, the cycle index its frame
  // number, probe frame and tip not carried. Tactile: the probe (tool) frame from the
  // pose, the cycle index counted from the run's first queued frame (0 when
  // unnumbered), the tip radius half the diameter; the scanner frame not carried.
  void Fill(const CToolTrayPose& pose, double tipDiameter, bool unnumbered, MCycleSamplingTool& sample) const;

  // Valid or invalid pose, with the tray's clock or an external one.
  int32_t LedState(const CToolTrayPose& pose) const;

 private:
  bool m_scanning = true;
  bool m_triggering = false;
  uint32_t m_lastLatestFrame = 0;
  uint32_t m_firstFrame = 0;
};
