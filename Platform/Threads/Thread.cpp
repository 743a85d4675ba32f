/*
 * Wraps std::thread with a kernel name, a known identifier and an event for the end of the body.
 * Start gives the new thread a record shared with the owner, and succeeds only after the thread
 * has stored its id there. Join and Detach both let go of thread and record.
 */
#include "Platform/Threads/Thread.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <string>
#include <system_error>

#include "Platform/Text/Utf.h"

namespace Platform {

// Held by the owner and by the running closure, so a detached thread can still set the event.
struct Thread::Shared {
  Event ended{Event::Mode::ManualReset};
  std::atomic<uint32_t> id{0};
};

Thread::~Thread() {
  if (m_thread.joinable()) m_thread.detach();
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // Assigning over a joinable std::thread would terminate the process.
    if (m_thread.joinable()) m_thread.detach();
    m_thread = std::move(other.m_thread);
    m_shared = std::move(other.m_shared);
  }
  return *this;
}

int Thread::Start(std::u16string_view name, std::function<void()> body) {
  if (m_thread.joinable()) return EBUSY;
  try {
    auto shared = std::make_shared<Shared>();
    m_thread = std::thread([shared, threadName = std::u16string(name), body = std::move(body)] {
      if (!threadName.empty()) (void)SetCurrentThreadName(threadName);
      shared->id.store(CurrentThreadId(), std::memory_order_release);
      shared->id.notify_all();
      body();
      shared->ended.Set();
    });
    // Blocks while the id is still 0, which no kernel id is, so Id() is known once Start returns.
    shared->id.wait(0, std::memory_order_acquire);
    m_shared = std::move(shared);
    return 0;
  } catch (const std::system_error& e) {
    return e.code().value() != 0 ? e.code().value() : EAGAIN;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

uint32_t Thread::Id() const {
  return m_thread.joinable() && m_shared ? m_shared->id.load(std::memory_order_acquire) : 0;
}

bool Thread::Join() {
  if (!m_thread.joinable() || Id() == CurrentThreadId()) return false;
  m_thread.join();
  m_shared.reset();
  return true;
}

void Thread::Detach() {
  if (!m_thread.joinable()) return;
  m_thread.detach();
  m_shared.reset();
}

// The pointer is borrowed from the shared record; do not use it after Join or Detach.
Event* Thread::EndedEvent() const {
  return m_thread.joinable() && m_shared ? &m_shared->ended : nullptr;
}

int SetCurrentThreadName(std::u16string_view name) {
  std::string utf8 = Utf16ToUtf8(name);
  constexpr size_t kMaxBytes = 15;
  if (utf8.size() > kMaxBytes) {
    // With 14 ASCII bytes and a two-byte character, byte 15 is a continuation byte, so the cut
    // moves back to 14 and drops the whole character.
    size_t cut = kMaxBytes;
    // Never split a multi-byte sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    utf8.resize(cut);
  }
  return ::pthread_setname_np(::pthread_self(), utf8.c_str());
}

void SleepMs(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace Platform
