#pragma once
// The tray's side of the line protocol: which lines answer a command, the modes,
// clock state and tools it has reported, and the pose lines it streams.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ToolTray/TrayOptions.h"

namespace tooltray {

class TrayResponder {
 public:
  explicit TrayResponder(const TrayOptions& options);

  // The lines (without carriage return) that answer one received command, after the
  // misbehaviour options: none when silent, "E n" when told so, the rule's extra lines.
  std::vector<std::string> Answer(const std::string& command);

  // The next pose line: 1010 while the external clock runs, 1001 in continuous probe
  // mode, else 1000; `stampSeconds` is the seventh value when the options ask for it.
  // Its kind is the one the options give its frame number.
  std::string NextPose(double stampSeconds);
  // Poses per second now (0: none, also before the command poses are streamed after).
  double PoseRate() const;

 private:
  std::vector<std::string> Protocol(const std::string& command);
  std::vector<std::string> SelectTool(const std::string& name);
  PoseKind KindOf(int64_t frame) const;

  const TrayOptions& m_options;
  size_t m_trackerAnswers = 0;
  size_t m_maxRateAnswers = 0;
  int m_wirelessMode;
  int m_backgroundMode;
  int m_clockState = 0;  // 0 stopped, 2 armed or stopping, 1 running
  bool m_continuous = false;
  double m_probeRate = 21.0;
  size_t m_activeTool = 0;
  int64_t m_frame = 0;
  bool m_streaming;
};

}  // namespace tooltray
