#pragma once
// The cycles (1549) the stand-in streams on the data connection: one stream for each
// configured CycleSpec and subscribed output channel group. Paced streams are due at
// their rate; a flood is always due. Nothing here sends: the caller takes what is due
// as far as its connection has room, so a slow reader delays cycles (their timestamps
// stay consecutive) instead of blocking the answers to requests.
#include <chrono>
#include <cstdint>
#include <vector>

#include "tools/CorvexServer/Frames.h"
#include "tools/CorvexServer/Script.h"
#include "tools/ToolTray/TrayRecord.h"

namespace corvexserver {

// One cycle: u32 group, u16 flags, i32 record count, then each record of the stream's
// `records`: its type byte, its payload (flag 1; the 12 doubles of a pose), the status
// (flag 4) and the timestamp (flag 8).
std::vector<uint8_t> CycleBody(uint32_t group, const CycleSpec& spec, uint32_t timestamp);

class CycleStreams {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint32_t kGroups = 3;

  CycleStreams(const std::vector<CycleSpec>& specs, tooltray::TrayRecord& record);
  CycleStreams(const CycleStreams&) = delete;
  CycleStreams& operator=(const CycleStreams&) = delete;
  // A 1570 of the controller; groups past 2 are not streamed.
  void Subscribe(uint32_t group, bool on, Clock::time_point now);
  // Every group unsubscribed and every stream back at its start (a new client).
  void Reset();
  // Appends up to `limit` cycles due by `now`, oldest first.
  void Take(Clock::time_point now, size_t limit, std::vector<Frame>& frames);
  // How long until a cycle is due (zero: one is due now), at most `limit`.
  std::chrono::milliseconds Until(Clock::time_point now, std::chrono::milliseconds limit) const;

 private:
  struct Stream {
    const CycleSpec* spec;
    uint32_t group;
    uint64_t sent = 0;
    Clock::time_point due;
    bool Active(const bool* subscribed) const;
  };

  tooltray::TrayRecord& m_record;
  std::vector<CycleSpec> m_specs;
  std::vector<Stream> m_streams;
  bool m_subscribed[kGroups] = {false, false, false};
};

}  // namespace corvexserver
