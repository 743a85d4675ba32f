#pragma once
// What the stand-in does on its own once a client holds it, one action a line (from
// --script FILE or --action LINE), each timed from the one before it (the first from
// the moment the data connection is kept):
//   [after MS] push 1550 STATE        state change
//   [after MS] push 1551 CHAIN        spontaneous error
//   [after MS] push 1552              the --settings text, compressed as for 1568
//   [after MS] push 1553 CODE         button event (u32; decimal or 0x...)
//   [after MS] push 1554 FILE         hardware configuration: the file's text
//   [after MS] push 1544 CHAIN        error
//   [after MS] push 1542              disconnect, then both connections close (they
//                                     stay open with --disconnect-keeps-open)
//   [after MS] close                  both connections close
//   [after MS] malformed command|data unregistered|length|short|long|half
//   cycles SPEC                       a cycle stream (not timed; see CycleSpec)
// A chain is the rest of the line; "§" in it stands for the separator byte 0xA7.
// Blank lines and lines starting with '#' are skipped. All pushes go on the command
// connection; cycles on the data connection.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvexserver {

// The frames that no client should take as they are: class id 15000 (registered
// nowhere); a button event whose body is 2 bytes instead of 4; a header whose total
// is 6 (below its own 8 bytes); a header whose total is 40001 followed by that many
// bytes; the first 6 bytes of a button event, after which the connection stays silent.
enum class Malformation { Unregistered, LengthMismatch, TotalBelow8, TotalAbove40000, HalfFrame };

struct ScriptAction {
  enum class Kind { Push, Close, Malformed };
  Kind kind = Kind::Push;
  uint32_t afterMs = 0;
  uint16_t classId = 0;   // Push
  uint32_t number = 0;    // Push 1550 (state), 1553 (button code)
  std::string text;       // Push 1551 and 1544 (chain), 1554 (the file's text)
  bool data = false;      // Malformed: on the data connection
  Malformation malformation = Malformation::Unregistered;
};

// A cycle stream for the output channel groups a client subscribes to, from words:
//   group G       0 to 2; left out: every subscribed group, each with a stream of its own
//   rate HZ       cycles a second (100)
//   flood         as fast as the connection takes them
//   flags F       record flags (0x0D: pose, status, timestamp)
//   status S      the value status (signed 32 bits; 0)
//   timestamp T   the first timestamp (0); the following ones count up by one
//   count N       the stream ends after N cycles (0: never)
//   pose P1..P12  the pose in its order on the wire: translation x, y, z, then the
//                 rotation's three columns (identity at the origin)
//   records T,... the type byte of each record of a cycle (3): a pose record carries
//                 the pose, types 1, 2, 4 and 5 a payload of zeros of their size, any
//                 other type none; every record has the status and the timestamp
//   stamp         each cycle carries the time it is handed to the connection on the
//                 monotonic clock (std::chrono::steady_clock, CLOCK_MONOTONIC, shared
//                 by every process of the machine), in microseconds: exactly as the
//                 translation x, and its low 32 bits as the timestamp
// Each cycle carries one pose record unless `records` says otherwise. A stream pauses
// while its group is unsubscribed
// and goes on with the next timestamp when it is subscribed again.
struct CycleSpec {
  int group = -1;
  double rateHz = 100;
  bool flood = false;
  uint16_t flags = 0x0D;
  int32_t status = 0;
  uint32_t timestamp = 0;
  uint64_t count = 0;
  std::array<double, 12> pose{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<uint8_t> records{3};
  bool stampSendTime = false;
};

// False with a message when the line is not one of the forms above. A "cycles" line
// goes to `cycles`, any other to `actions`; skipped lines to neither.
bool ParseScriptLine(const std::string& line, std::vector<ScriptAction>& actions, std::vector<CycleSpec>& cycles,
                     std::string& message);
bool ParseCycleSpec(const std::string& words, CycleSpec& spec, std::string& message);

}  // namespace corvexserver
