#pragma once
// Kernel events over eventfd, waited on with poll.
//
// An auto-reset event wakes exactly one waiter per signal and holds at most one
// signal: setting it again while it is set changes nothing. A manual-reset event
// stays signalled, releasing every waiter, until it is reset.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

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
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();

  // True when the event was signalled within the time-out; an auto-reset event
  // is consumed by the waiter that returns true. False on time-out or failure.
  bool Wait(uint32_t timeoutMs = kInfinite);

  bool IsManualReset() const { return manual_; }

  // Readable (POLLIN) while signalled, for callers that poll it together with
  // other descriptors. Reading it would consume the signal: use Wait for that.
  int Descriptor() const { return fd_; }

 private:
  friend uint32_t WaitForAny(Event* const*, size_t, Event*, uint32_t);

  // After poll found the event readable: takes the signal of an auto-reset
  // event (false when another waiter took it first); a manual-reset event stays.
  bool Consume();
  void SyncWithSetter() { std::lock_guard<std::mutex> sync(setLock_); }

  int fd_;
  bool manual_;
  // Held by Set around its write and taken briefly by a waiter that saw the
  // event signalled: the setter is then done with the event before the waiter
  // returns, and may destroy it, and what the setter wrote before Set is
  // ordered before the return in a way a race detector can see too.
  std::mutex setLock_;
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
