/*
 * Turns each configured spec into one stream per group it covers and hands out the due cycles as
 * frames, whose message number stays 0. Subscribe opens a group and makes its streams due at once,
 * Until tells how long the caller may wait, and Take builds the frames and moves each stream's
 * count and due time on. The streams point into the object's own copy of the specs, so that copy
 * must not change after construction.
 */
#include "tools/CorvexServer/Cycles.h"

#include <algorithm>
#include <string>

namespace corvexserver {

namespace {

constexpr uint16_t kCycle = 1549;
constexpr uint8_t kPoseRecord = 3;

// Payload bytes of the record types that carry one (the pose's aside): 1D, 3D, time,
// centroid.
size_t ZeroPayloadSize(uint8_t type) {
  switch (type) {
    case 1: return 8;
    case 2: return 24;
    case 4: return 8;
    case 5: return 20;
    default: return 0;
  }
}

}  // namespace

std::vector<uint8_t> CycleBody(uint32_t group, const CycleSpec& spec, uint32_t timestamp) {
  BodyBuilder body;
  body.U32(group).U16(spec.flags).U32(static_cast<uint32_t>(spec.records.size()));
  for (const uint8_t type : spec.records) {
    body.U8(type);
    // With flags 0x0D a single pose record makes 115 bytes: 10 of head, 1 type, 96 of doubles, 4
    // status, 4 timestamp.
    if ((spec.flags & 0x01) != 0) {
      if (type == kPoseRecord) {
        for (const double coordinate : spec.pose) body.F64(coordinate);
      } else {
        for (size_t i = 0; i < ZeroPayloadSize(type); ++i) body.U8(0);
      }
    }
    if ((spec.flags & 0x04) != 0) body.U32(static_cast<uint32_t>(spec.status));
    if ((spec.flags & 0x08) != 0) body.U32(timestamp);
  }
  return body.Bytes();
}

CycleStreams::CycleStreams(const std::vector<CycleSpec>& specs, tooltray::TrayRecord& record)
    : m_record(record), m_specs(specs) {
  // A negative group gives a stream for each of the three groups; a group of 3 or more gives none.
  for (const CycleSpec& spec : m_specs)
    for (uint32_t group = 0; group < kGroups; ++group)
      if (spec.group < 0 || static_cast<uint32_t>(spec.group) == group) m_streams.push_back({&spec, group});
}

bool CycleStreams::Stream::Active(const bool* subscribed) const {
  // A count of 0 means endless.
  return subscribed[group] && (spec->count == 0 || sent < spec->count);
}

void CycleStreams::Subscribe(uint32_t group, bool on, Clock::time_point now) {
  // A repeated request changes nothing, so it cannot pull a running stream's due time forward. The
  // sent count survives an unsubscribe: a stream stopped after 4 of 10 cycles resumes with the
  // fifth.
  if (group >= kGroups || m_subscribed[group] == on) return;
  m_subscribed[group] = on;
  for (Stream& stream : m_streams) {
    if (stream.group != group) continue;
    stream.due = now;
    m_record.Write(on ? "cycles-started" : "cycles-stopped",
                   std::to_string(group) + ' ' + std::to_string(stream.sent));
  }
}

void CycleStreams::Reset() {
  std::fill(std::begin(m_subscribed), std::end(m_subscribed), false);
  // Due times can stay stale, since Subscribe sets them before a stream becomes active again.
  for (Stream& stream : m_streams) stream.sent = 0;
}

void CycleStreams::Take(Clock::time_point now, size_t limit, std::vector<Frame>& frames) {
  // Round by round, so that streams due together share the room.
  for (bool any = true; any && limit > 0;) {
    // Each round takes at most one cycle per stream, so two floods with a limit of 3 yield A, B,
    // A. A round that takes nothing ends the loop.
    any = false;
    for (Stream& stream : m_streams) {
      if (limit == 0 || !stream.Active(m_subscribed) || (!stream.spec->flood && stream.due > now)) continue;
      Frame frame;
      frame.classId = kCycle;
      if (stream.spec->stampSendTime) {
        CycleSpec stamped = *stream.spec;
        const auto sentUs =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
        // The first pose value carries the full microsecond count, the timestamp only its low 32
        // bits, which wrap after about 71 minutes.
        stamped.pose[0] = static_cast<double>(sentUs);
        frame.body = CycleBody(stream.group, stamped, static_cast<uint32_t>(sentUs));
      } else {
        frame.body = CycleBody(stream.group, *stream.spec, stream.spec->timestamp + static_cast<uint32_t>(stream.sent));
      }
      frames.push_back(std::move(frame));
      ++stream.sent;
      // Counted from the previous due time, not from now, so a late caller catches up: at 50 Hz,
      // 100 ms late, six cycles are due.
      if (!stream.spec->flood)
        stream.due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / stream.spec->rateHz));
      if (!stream.Active(m_subscribed))
        m_record.Write("cycles-done", std::to_string(stream.group) + ' ' + std::to_string(stream.sent));
      --limit;
      any = true;
    }
  }
}

std::chrono::milliseconds CycleStreams::Until(Clock::time_point now, std::chrono::milliseconds limit) const {
  std::chrono::milliseconds until = limit;
  for (const Stream& stream : m_streams) {
    if (!stream.Active(m_subscribed)) continue;
    if (stream.spec->flood || stream.due <= now) return std::chrono::milliseconds(0);
    // Rounded up, because 0.4 ms cut to 0 would make the caller spin until the cycle is due.
    until = std::min(until, std::chrono::ceil<std::chrono::milliseconds>(stream.due - now));
  }
  return until;
}

}  // namespace corvexserver
