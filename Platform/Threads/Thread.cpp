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

struct Thread::Shared {
  Event ended{Event::Mode::ManualReset};
  std::atomic<uint32_t> id{0};
};

Thread::~Thread() {
  if (thread_.joinable()) thread_.detach();
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    if (thread_.joinable()) thread_.detach();
    thread_ = std::move(other.thread_);
    shared_ = std::move(other.shared_);
  }
  return *this;
}

int Thread::Start(std::u16string_view name, std::function<void()> body) {
  if (thread_.joinable()) return EBUSY;
  try {
    auto shared = std::make_shared<Shared>();
    thread_ = std::thread([shared, threadName = std::u16string(name), body = std::move(body)] {
      if (!threadName.empty()) (void)SetCurrentThreadName(threadName);
      shared->id.store(CurrentThreadId(), std::memory_order_release);
      shared->id.notify_all();
      body();
      shared->ended.Set();
    });
    shared->id.wait(0, std::memory_order_acquire);
    shared_ = std::move(shared);
    return 0;
  } catch (const std::system_error& e) {
    return e.code().value() != 0 ? e.code().value() : EAGAIN;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

uint32_t Thread::Id() const {
  return thread_.joinable() && shared_ ? shared_->id.load(std::memory_order_acquire) : 0;
}

bool Thread::Join() {
  if (!thread_.joinable() || Id() == CurrentThreadId()) return false;
  thread_.join();
  shared_.reset();
  return true;
}

void Thread::Detach() {
  if (!thread_.joinable()) return;
  thread_.detach();
  shared_.reset();
}

Event* Thread::EndedEvent() const {
  return thread_.joinable() && shared_ ? &shared_->ended : nullptr;
}

int SetCurrentThreadName(std::u16string_view name) {
  std::string utf8 = Utf16ToUtf8(name);
  constexpr size_t kMaxBytes = 15;
  if (utf8.size() > kMaxBytes) {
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
