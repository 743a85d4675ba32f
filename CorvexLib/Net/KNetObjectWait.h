#pragma once
// The wait of a thread that pumps network objects between two of its passes: until one
// of them may have something for the next pass, instead of a fixed sleep.
//
// A wait returns at once when an object still holds unread bytes (a pass that ended
// early left them in its ring, where no socket wait would see them). Otherwise it
// sleeps until one of the objects' sockets can be read (data, the peer's end, a
// failure) or the time-out passes. Objects without a wait descriptor, and no objects at
// all, leave a sleep of 1 ms (or the time-out when shorter): the poll those transports
// had before. When the last wait woke on a socket and the objects have read nothing
// since, the next wait is such a sleep too, so a socket that stays readable with
// nothing to take cannot make the caller spin.
//
// No locks: the thread that owns the objects waits on them.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

class KNetObject;

class KNetObjectWait {
 public:
  // The sleep when there is no socket to wait on.
  static constexpr uint32_t kPollMs = 1;

  // What ended a wait: bytes left in a ring (at once), a socket that became readable,
  // the short poll (no socket to watch, or a socket that stayed readable with nothing
  // taken since), or the time-out with no socket readable.
  enum class End { kBuffered, kReadable, kPolled, kTimedOut };

  // Null entries are skipped. The objects must stay alive during the call only.
  End Wait(std::initializer_list<const KNetObject*> objects, uint32_t timeoutMs);

 private:
  bool m_wokeOnSocket = false;
  uint64_t m_receivedAtWake = 0;
};
