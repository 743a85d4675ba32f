#pragma once
// Kernel events over eventfd, waited on with poll.
//
// An auto-reset event wakes exactly one waiter per signal and holds at most one
// signal: setting it again while it is set changes nothing. A manual-reset event
// stays signalled, releasing every waiter, until it is reset.
//
// What a thread wrote before Set is visible to the waiter that saw the signal, in a
// way a race detector sees too. Set takes no lock: the thread it wakes can run at
// once, even on the setter's own CPU, without finding anything of the setter's
// held. A waiter may destroy the event as soon as its wait returned; the destructor
// lets a setter that is still returning from Set finish first.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Platform {

// Time-outs are in milliseconds; this one means "wait for ever".
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Results of the multiple waits besides an index 0..count-1.
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;

// The most events a single multiple wait accepts.
inline constexpr size_t kMaximumWaitEvents = 64;

class Event {
 public:
  enum class Mode { AutoReset, ManualReset };

  // Throws std::system_error when no eventfd can be made.
  explicit Event(Mode mode, bool initiallySet = false);
  // An event that is signalled while a descriptor it borrows (a socket) has something
  // to read, has hung up or has failed, so that a wait can join it with other events.
  // Nothing is consumed: it stays signalled until whoever owns the descriptor reads it.
  // Set and Reset do nothing. The descriptor is not closed here and must stay open
  // while any wait includes the event.
  static std::unique_ptr<Event> WatchReadable(int descriptor);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();

  // True when the event was signalled within the time-out; an auto-reset event
  // is consumed by the waiter that returns true. False on time-out or failure.
  bool Wait(uint32_t timeoutMs = kInfinite);

  bool IsManualReset() const { return m_manual; }

  // Readable (POLLIN) while signalled, for callers that poll it together with
  // other descriptors. Reading it would consume the signal: use Wait for that.
  int Descriptor() const { return m_fd; }

 private:
  friend uint32_t WaitForAny(Event* const*, size_t, Event*, uint32_t);

  struct Borrowed {};
  Event(Borrowed, int descriptor);

  // After poll found the event readable: takes the signal of an auto-reset
  // event (false when another waiter took it first); a manual-reset event stays.
  bool Consume();
  // Orders what every setter so far wrote before its Set before what follows.
  void SyncWithSetters() const { (void)m_setters.load(std::memory_order_acquire); }

  int m_fd;
  bool m_manual;
  bool m_borrowed = false;
  // Calls of Set under way. Raised (release) before the write that signals, so a
  // waiter's acquire load after it woke orders the setter's earlier writes; lowered
  // after the write, so the destructor knows when no setter touches the event.
  std::atomic<uint32_t> m_setters{0};
};

// Waits until one of count events (at most kMaximumWaitEvents) is signalled.
// Returns the lowest signalled index, consuming that event alone when it is
// auto-reset; kWaitTimeout when the time-out passed; kWaitFailed with errno set
// on failure (EINVAL for a null entry or more than kMaximumWaitEvents).
uint32_t WaitForMultiple(Event* const* events, size_t count, uint32_t timeoutMs);

// As WaitForMultiple, and also wakes when the calling thread's message event
// (ThreadMessageEvent) is signalled while no event is: the result is then count.
// The message event is not consumed; whoever handles the messages resets it.
uint32_t WaitForMultipleOrMessage(Event* const* events, size_t count, uint32_t timeoutMs);

// The calling thread's message event (manual-reset, made on first use): another
// thread sets it to say that input waits for this thread.
std::shared_ptr<Event> ThreadMessageEvent();

}  // namespace Platform
