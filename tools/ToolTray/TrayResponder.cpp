/*
 * Plays the tray's side of a text protocol, without doing any input or output itself. Answer takes
 * one command, applies the error, silence and follow-up rules and leaves the regular reply to
 * Protocol, which also updates modes, probe rate, clock state and the answer counters. NextPose
 * and PoseRate read that state, so earlier commands shape the poses that come later. Replies are
 * returned as lines without line ends, in the order they are to be sent.
 */
#include "tools/ToolTray/TrayResponder.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace tooltray {

namespace {

// Looks for the prefix at position 0 only; an empty prefix matches any text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The text between prefix and suffix when the command has that form.
bool Between(const std::string& command, const char* prefix, const char* suffix, std::string& inner) {
  const std::string p(prefix), s(suffix);
  // The size test keeps prefix and suffix from sharing characters. "SetProbeRate( 100 )" with
  // "SetProbeRate( " and " )" gives "100"; the blanks have to match exactly.
  if (command.size() < p.size() + s.size() || !StartsWith(command, p) ||
      command.compare(command.size() - s.size(), s.size(), s) != 0)
    return false;
  inner = command.substr(p.size(), command.size() - p.size() - s.size());
  return true;
}

std::string Ack(int id) { return "NDI 9000 " + std::to_string(id); }

// Six decimals whatever the value: 55.0 becomes "55.000000".
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// Commands answered the same way every time: acknowledgement, then completion.
const std::map<std::string, std::vector<int>>& FixedAcks() {
  // Looked up by the exact command, blanks included. Each id becomes a line of its own:
  // SetMultiProbe( 0 ) is answered by "NDI 9000 24" and then "NDI 9000 7".
  static const std::map<std::string, std::vector<int>> acks = {
      {"EnableACK", {9000}},
      {"SetProtocol( Zelto )", {1}},
      {"SetTransferMode( NOTIFY )", {0}},
      {"AppendStatus6D( 1 )", {33}},
      {"Set6DDataMode( 1 )", {35}},
      {"SetMultiProbe( 0 )", {24, 7}},
      {"SetDRFDataMode( 0 )", {36}},
  };
  return acks;
}

const std::map<std::string, int>& DprCompletions() {
  static const std::map<std::string, int> completions = {
      {"DISABLE", 41}, {"NEW", 44}, {"SURVEY", 45}, {"CONFIG", 46}, {"CONFIGADV", 47}, {"VIEW", 48},
  };
  return completions;
}

}  // namespace

// The modes start from the options and are then changed by commands. Poses may stream at once when
// no starting command is named.
TrayResponder::TrayResponder(const TrayOptions& options)
    : m_options(options),
      m_wirelessMode(options.wirelessMode),
      m_backgroundMode(options.backgroundMode),
      m_streaming(options.streamAfter.empty()) {}

std::vector<std::string> TrayResponder::Answer(const std::string& command) {
  // Done before the rules below, so the awaited command starts the poses even when it is answered
  // by an error or not at all.
  if (!m_streaming && StartsWith(command, m_options.streamAfter)) m_streaming = true;
  std::vector<std::string> lines;
  bool silent = m_options.silentAll;
  for (const std::string& prefix : m_options.silent) silent = silent || StartsWith(command, prefix);
  const CommandRule* error = nullptr;
  // The first matching error rule wins; later ones are passed over.
  for (const CommandRule& rule : m_options.errors)
    if (error == nullptr && StartsWith(command, rule.command)) error = &rule;

  // An error outranks silence. In both cases Protocol is not called, so the command changes no
  // mode, rate or counter.
  if (error != nullptr)
    lines.push_back("E " + error->value);
  else if (!silent)
    lines = Protocol(command);
  // Follow-up lines are added for every matching rule, also after an error or a command left
  // without answer.
  for (const CommandRule& rule : m_options.after)
    if (StartsWith(command, rule.command)) lines.push_back(rule.value);
  return lines;
}

std::vector<std::string> TrayResponder::Protocol(const std::string& command) {
  if (const auto fixed = FixedAcks().find(command); fixed != FixedAcks().end()) {
    std::vector<std::string> lines;
    for (int id : fixed->second) lines.push_back(Ack(id));
    return lines;
  }
  std::string inner;
  if (command == "RequestTrackerInfo()") {
    const auto& answers = m_options.trackers;
    // Answers in turn and then stays on the last: with trackers A and B the replies are A, B, B.
    // The empty test has to come first, as size() - 1 would wrap for an empty list.
    const std::string tracker = answers.empty() ? std::string() : answers[std::min(m_trackerAnswers, answers.size() - 1)];
    ++m_trackerAnswers;
    return {tracker.empty() ? "NDI 7100" : "NDI 7100 " + tracker};
  }
  if (command == "GetMode(BACKGROUND)") return {"NDI 4000 3 " + std::to_string(m_backgroundMode)};
  if (command == "GetMode(WIRELESS)") return {"NDI 4000 2 " + std::to_string(m_wirelessMode)};
  if (Between(command, "SetBackgroundMode(", ")", inner)) {
    // A locked mode is still acknowledged in full; a client notices just by asking for
    // GetMode(BACKGROUND) afterwards.
    if (!m_options.backgroundLocked) m_backgroundMode = std::atoi(inner.c_str());
    return {Ack(23), Ack(16)};
  }
  if (Between(command, "SetWirelessMode(", ")", inner)) {
    m_wirelessMode = std::atoi(inner.c_str());
    return {Ack(22), Ack(15)};
  }
  if (Between(command, "SetProbeRate( ", " )", inner)) {
    // Used by PoseRate when the options fix no rate. Text that is no number gives 0.
    m_probeRate = std::strtod(inner.c_str(), nullptr);
    return {Ack(20), Ack(2)};
  }
  if (Between(command, "GetMaxProbeRate( ", " )", inner)) {
    const auto& rates = m_options.maxRates;
    // Same turn-taking as for the trackers, with 0 for an empty list.
    const double rate = rates.empty() ? 0.0 : rates[std::min(m_maxRateAnswers, rates.size() - 1)];
    ++m_maxRateAnswers;
    return {"NDI 7200 " + Number(rate)};
  }
  if (Between(command, "SelectTool( ", " )", inner)) return SelectTool(inner);
  if (command == "RequestProbesList( 1 )") {
    std::vector<std::string> lines;
    for (const std::string& tool : m_options.tools) lines.push_back("NDI 7011 " + tool);
    // Closes the list, and is the whole answer when there are no tools.
    lines.push_back("NDI 7010");
    return lines;
  }
  if (Between(command, "SetVLED(", ")", inner)) return {Ack(61)};
  if (command == "ExternalClockPrepare") {
    // 2 is prepared, 1 started, 0 stopped. NextPose singles out 1, so a prepared clock does not
    // yet change the pose code.
    m_clockState = 2;
    return {Ack(28), Ack(10)};
  }
  if (command == "ExternalClockStart") {
    m_clockState = 1;
    return {Ack(28), Ack(11)};
  }
  if (command == "ExternalClockStop") {
    m_clockState = 0;
    return {Ack(28), Ack(12)};
  }
  if (command == "SetProbeMode( CONTINUOUS )" || command == "SetProbeMode( SINGLE )") {
    m_continuous = command == "SetProbeMode( CONTINUOUS )";
    return {Ack(4)};
  }
  if (Between(command, "DPR(", ")", inner)) {
    const auto completion = DprCompletions().find(inner);
    // An unknown DPR command gets its acknowledgement but no completion.
    if (completion == DprCompletions().end()) return {Ack(27)};
    return {Ack(27), Ack(completion->second)};
  }
  // Unrecognised commands get no reply line, not an error.
  return {};
}

// Finds the tool by its exact name, the first one when names repeat. A failed search leaves the
// active tool unchanged. The index also sets the tip diameter: the second tool reports 3.0 + 1, as
// "4.000000".
std::vector<std::string> TrayResponder::SelectTool(const std::string& name) {
  size_t index = 0;
  while (index < m_options.tools.size() && m_options.tools[index] != name) ++index;
  if (index == m_options.tools.size()) return {"E 2"};  // no such tool: "Invalid Probe Selected"
  m_activeTool = index;
  const std::string& tool = m_options.tools[index];
  // Tip diameter, tip name, probe name, probe type; the type names the tool.
  return {Ack(25),
          "NDI 7000 " + Number(3.0 + static_cast<double>(index)),
          "NDI 7001 " + tool + " Tip",
          "NDI 7002 (" + tool + ")",
          "NDI 7003 " + tool,
          Ack(3)};
}

double TrayResponder::PoseRate() const {
  // Checked before the rates, so even a fixed pose rate waits for the starting command.
  if (!m_streaming) return 0.0;
  // A given rate of 0 counts as fixed and stops the poses; a negative one follows the last
  // SetProbeRate.
  return m_options.poseRate >= 0 ? m_options.poseRate : m_probeRate;
}

PoseKind TrayResponder::KindOf(int64_t frame) const {
  // Rules are tried in the order given: with "1-9=short" before "5=badx", frame 5 is short.
  for (const PoseRule& rule : m_options.poseAt)
    if (frame >= rule.first && frame <= rule.last) return rule.kind;
  return m_options.poseKind;
}

std::string TrayResponder::NextPose(double stampSeconds) {
  // A started clock takes precedence over the continuous mode.
  const int code = m_clockState == 1 ? 1010 : m_continuous ? 1001 : 1000;
  // Every call uses up a frame number, malformed poses included, so the numbering has no gaps.
  const int64_t frame = m_frame++;
  const PoseKind kind = KindOf(frame);
  // x creeps by 0.001 a frame and starts over every 1000: frame 1234 gives 100.234. This makes
  // neighbouring poses distinguishable.
  const double x = kind == PoseKind::Invalid ? -3.0e28 : 100.0 + 0.001 * static_cast<double>(frame % 1000);
  const double seventh = m_options.poseStamp ? stampSeconds : 0.05;
  const double z = m_options.poseStampZ ? stampSeconds : 300.0;
  const long long number = static_cast<long long>(frame);
  char text[256];
  // The cut or malformed kinds return from their own case. Valid, Invalid and BadStatus leave the
  // switch and share the complete line below, differing in x or in the status.
  switch (kind) {
    case PoseKind::Short:
      std::snprintf(text, sizeof text, "NDI %d %lld %.6f %.6f", code, number, x, 200.0);
      return text;
    case PoseKind::FrameOnly:
      std::snprintf(text, sizeof text, "NDI %d %lld", code, number);
      return text;
    case PoseKind::NoStatus:
      std::snprintf(text, sizeof text, "NDI %d %lld %.6f %.6f %.6f %.6f %.6f %.6f %.9f", code, number, x, 200.0, z, 0.1,
                    0.2, 0.3, seventh);
      return text;
    case PoseKind::BadX:
      std::snprintf(text, sizeof text, "NDI %d %lld x %.6f %.6f %.6f %.6f %.6f %.9f 1 0 0 0 0 0 0 0", code, number, 200.0,
                    z, 0.1, 0.2, 0.3, seventh);
      return text;
    default:
      break;
  }
  const char* status = kind == PoseKind::BadStatus ? "1 0 0 0 0 0 0 2" : "1 0 0 0 0 0 0 0";
  std::snprintf(text, sizeof text, "NDI %d %lld %.6f %.6f %.6f %.6f %.6f %.6f %.9f %s", code, number, x, 200.0, z, 0.1,
                0.2, 0.3, seventh, status);
  return text;
}

}  // namespace tooltray
