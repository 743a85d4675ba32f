/*
 * Keeps the small state of a run between poses. Begin sets the mode and clears both frame marks;
 * for each pose the acquisition thread then calls AcceptLatest or AcceptQueued, next Fill, which
 * relies on the first frame recorded there, and finally LedState.
 */
#include "Astrolabe/Acquisition/MOptotrakPoseSampler.h"

#include <limits>

#include "Astrolabe/Acquisition/PoseConversion.h"

void MOptotrakPoseSampler::Begin(bool scanning, bool triggering) {
  m_scanning = scanning;
  m_triggering = triggering;
  m_lastLatestFrame = 0;
  m_firstFrame = 0;
}

bool MOptotrakPoseSampler::AcceptLatest(const CToolTrayPose& pose) {
  const uint32_t frame = static_cast<uint32_t>(pose.frame);
  if (frame == m_lastLatestFrame) return false;
  m_lastLatestFrame = frame;
  return true;
}

void MOptotrakPoseSampler::AcceptQueued(const CToolTrayPose& pose) {
  if (!m_scanning && m_firstFrame == 0) m_firstFrame = static_cast<uint32_t>(pose.frame);
}

void MOptotrakPoseSampler::Fill(const CToolTrayPose& pose, double tipDiameter, bool unnumbered,
                                MCycleSamplingTool& sample) const {
  if (m_scanning) {
    Astrolabe::PoseToToolFrame(pose.a1, pose.a2, pose.a3, pose.x, pose.y, pose.z, sample.MountFrame);
    // The frame not measured is overwritten with NaN, so a reused sample cannot show old values.
    Astrolabe::SetFrameInvalid(sample.ToolFrame, kStatusNotCarried);
    sample.TipRadius.Value = std::numeric_limits<double>::quiet_NaN();
    sample.TipRadius.Status = kStatusNotCarried;
    sample.CycleIndex = static_cast<uint32_t>(pose.frame);
  } else {
    Astrolabe::PoseToToolFrame(pose.a1, pose.a2, pose.a3, pose.x, pose.y, pose.z, sample.ToolFrame);
    // With first frame 500, pose 500 gets index 1 and pose 503 gets 4. Unsigned arithmetic keeps
    // the count right when the frame number wraps past its 32-bit maximum.
    sample.CycleIndex = unnumbered ? 0u : static_cast<uint32_t>(pose.frame) - m_firstFrame + 1u;
    sample.TipRadius.Value = tipDiameter * 0.5;
    sample.TipRadius.Status = 0;
    Astrolabe::SetFrameInvalid(sample.MountFrame, kStatusNotCarried);
  }
}

int32_t MOptotrakPoseSampler::LedState(const CToolTrayPose& pose) const {
  if (pose.IsValid()) return m_triggering ? kLedsValidExternal : kLedsValid;
  return m_triggering ? kLedsInvalidExternal : kLedsInvalid;
}
