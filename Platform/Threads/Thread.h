#pragma once
// Operating-system threads: start with a name, wait for the end, sleep.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "Platform/Threads/Event.h"
#include "Platform/Threads/ThreadId.h"

namespace Platform {

class Thread {
 public:
  Thread() = default;
  // A thread still owned is let go, not ended (as closing a thread handle).
  ~Thread();
  Thread(Thread&& other) noexcept = default;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs body on a new thread and returns once the thread exists, with its
  // identifier known. A non-empty name becomes the thread's kernel name (cut to
  // the kernel's 15 bytes). Returns 0, or the errno value of the failure
  // (EBUSY when this object already owns a thread). An exception that escapes
  // body ends the process.
  [[nodiscard]] int Start(std::u16string_view name, std::function<void()> body);

  bool Owns() const { return m_thread.joinable(); }

  // Kernel identifier of the owned thread; 0 when none.
  uint32_t Id() const;

  // Waits until the owned thread has ended and lets it go. False (and no wait)
  // when there is none, or when called on that thread itself.
  bool Join();

  // Lets the owned thread run on without an owner; callable from that thread.
  void Detach();

  // Manual-reset event set once the body has returned, for waits that also
  // watch other events. Only while a thread is owned (null otherwise).
  Event* EndedEvent() const;

 private:
  struct Shared;
  std::thread m_thread;
  std::shared_ptr<Shared> m_shared;
};

// Names the calling thread (UTF-8 cut to 15 bytes at a character boundary).
// Returns 0 or the errno value.
[[nodiscard]] int SetCurrentThreadName(std::u16string_view name);

void SleepMs(uint32_t milliseconds);

}  // namespace Platform
