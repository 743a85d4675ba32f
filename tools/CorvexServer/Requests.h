#pragma once
// What the stand-in answers once a client holds it: the state (1550) right after the
// data connection is kept; requests 1564 to 1567 and 1569 get an acknowledgement
// (1543, reply-to = the request's number) and, in a later frame, their result (1545 or
// 1546 with the request's id); 1568 gets the settings archive (1552); a subscription
// (1570) gets 1543. Settings a client sends (1569) are expanded and written to a file
// so that a test can compare them with what it sent: the latest one under the
// --received-settings name, and each one numbered from 1 beside it ("received-settings-2.xml"
// is the second). Told so, the first n requests of a class get 1544 instead (--busy-times),
// and an answered request leads to state changes (--on-request, --next-state) or to a
// disconnect (--disconnect-after); requests of a class named by --refuse-request always
// get 1544 with --error-chain. Beyond
// answers, it pushes what its script says (Script.h) and streams cycles for the subscribed
// groups (Cycles.h).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/CorvexServer/Cycles.h"
#include "tools/CorvexServer/Frames.h"
#include "tools/CorvexServer/ServerOptions.h"
#include "tools/ToolTray/TrayRecord.h"

namespace corvexserver {

// What the stand-in does on the controller's command or data connection, `delayMs`
// after the frame that caused it: send a frame, send malformed bytes, or close both
// connections once what was sent before has gone out.
struct Outgoing {
  enum class Kind { Frame, Malformed, Close };
  Kind kind = Kind::Frame;
  bool data = false;
  uint32_t delayMs = 0;
  uint32_t repeatMs = 0;  // > 0: done again that long after, while the connection lasts
  Frame frame;
  Malformation malformation = Malformation::Unregistered;
};

class Requests {
 public:
  Requests(const ServerOptions& options, tooltray::TrayRecord& record)
      : m_options(options), m_record(record), m_cycles(options.cycles, record) {}
  // The client holds the server with both connections: the state, then the script.
  void OnConnected(std::vector<Outgoing>& out);
  // A frame on the controller's command connection, past the handshake.
  void OnFrame(const Frame& frame, std::vector<Outgoing>& out);
  CycleStreams& Cycles() { return m_cycles; }

 private:
  void Answer(const Frame& frame, std::vector<Outgoing>& out);
  void Refuse(const Frame& frame, std::vector<Outgoing>& out) const;
  void OnRequest(const Frame& frame, std::vector<Outgoing>& out);
  void OnGetSettings(const Frame& frame, std::vector<Outgoing>& out);
  void OnSubscribe(const Frame& frame, std::vector<Outgoing>& out);
  // A 1544 for a request that is still to be refused as busy; false when it is answered.
  bool RefuseAsBusy(const Frame& frame, std::vector<Outgoing>& out);
  // The state changes the request leads to, timed from its last answer (`answeredMs`).
  void FollowWithStates(uint16_t request, uint32_t answeredMs, std::vector<Outgoing>& out);
  // The disconnects (--disconnect-after) the request leads to, timed the same way.
  void FollowWithDisconnect(uint16_t request, uint32_t answeredMs, std::vector<Outgoing>& out);
  void KeepSettings(const Frame& frame);
  void Push(const ScriptAction& action, uint32_t delayMs, std::vector<Outgoing>& out);
  // 1552 with that id and the --settings text; false (recorded) when it cannot be made.
  bool SettingsBody(uint16_t id, std::vector<uint8_t>& body);

  const ServerOptions& m_options;
  tooltray::TrayRecord& m_record;
  CycleStreams m_cycles;
  uint32_t m_requests = 0;
  uint32_t m_settingsReceived = 0;
  std::vector<uint32_t> m_busyLeft;   // per --busy-times
  std::vector<size_t> m_nextStep;     // per --next-state
};

// The name of the n-th received settings text: "-<n>" before the extension.
std::string NumberedPath(const std::string& path, uint32_t n);

// The settings archive as 1552 and 1569 carry it: the u32 LE text length and one zlib
// stream at level 9. False when the text cannot be compressed or the block expanded.
bool CompressSettings(const std::string& text, std::string& block);
bool ExpandSettings(const std::string& block, std::string& text);

}  // namespace corvexserver
