#pragma once
// What the stand-in tray is told: where to listen and record, what it reports, and
// how it misbehaves. Options come from the command line and, for a tray started with
// a fixed command line, from the script file named by LOCALISER_TOOLTRAY_SCRIPT.
#include <cstdint>
#include <string>
#include <vector>

namespace tooltray {

// Valid; Invalid (x of -3.0e28: not seen); malformed: Short (cut after x and y),
// NoStatus (the eight numbers without the status characters), BadX (x not a number),
// FrameOnly (cut after the frame number); BadStatus (whole, status "10000002").
enum class PoseKind { Valid, Invalid, Short, NoStatus, BadX, FrameOnly, BadStatus };

// "FIRST[-LAST]=KIND" options: the pose lines of these frame numbers are of that kind.
struct PoseRule {
  int64_t first = 0;
  int64_t last = 0;
  PoseKind kind = PoseKind::Valid;
};

// "CMD=VALUE" options: CMD is compared with the start of each received command.
struct CommandRule {
  std::string command;
  std::string value;
};

struct TrayOptions {
  uint16_t port = 6776;
  std::string recordPath;                // empty: nothing recorded
  double lifetimeSeconds = 0;            // 0: runs until ended
  bool exitAtOnce = false;

  // What it reports.
  std::vector<std::string> trackers{"Tauro 1 (stand-in)"};  // answered in turn, the last repeats
  std::vector<std::string> tools{"Multi-Sided Probe", "ScanTRAKII"};
  std::vector<double> maxRates{55.0};                        // answered in turn, the last repeats
  int wirelessMode = 0;
  int backgroundMode = 0;
  double poseRate = -1;                  // poses per second; -1 follows the probe rate, 0 none
  PoseKind poseKind = PoseKind::Valid;
  std::vector<PoseRule> poseAt;          // kinds of single frames, before poseKind
  std::string streamAfter;               // no poses streamed before this command came
  bool poseStamp = false;                // seventh value: the sender's monotonic seconds
  bool poseStampZ = false;               // z: the sender's monotonic seconds (it reaches a tool frame)
  int burst = 0;                         // pose lines sent at once on each connection

  // Misbehaviour.
  bool refuse = false;                   // never listens
  int dropAfter = -1;                    // closes a connection after that many lines
  int resetAfter = -1;                   // resets a connection after that many lines
  bool refuseAfterDrop = false;          // stops listening once it dropped or reset one
  bool stopReading = false;              // never reads what a client sends
  int lateMs = 0;                        // every answer that late
  bool backgroundLocked = false;         // SetBackgroundMode acknowledged, the mode kept
  bool silentAll = false;
  std::vector<std::string> silent;       // commands left without answer
  std::vector<CommandRule> errors;       // answered "E <value>" instead
  std::vector<CommandRule> after;        // line sent after the command's answer
  std::vector<std::string> onConnect;    // lines sent when a client connects
  int oversized = 0;                     // one line of that many bytes on each connection
};

// Reads the arguments after the program name ("-s" is accepted and ignored), then the
// script file when the environment names one. False with a message on a bad option.
bool ParseTrayOptions(const std::vector<std::string>& arguments, const char* scriptPath, TrayOptions& options,
                      std::string& message);

}  // namespace tooltray
