#include "Platform/Threads/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <sched.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace Platform {

Event::Event(Mode mode, bool initiallySet)
    : m_fd(::eventfd(initiallySet ? 1u : 0u, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_manual(mode == Mode::ManualReset) {
  if (m_fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

Event::Event(Borrowed, int descriptor) : m_fd(descriptor), m_manual(true), m_borrowed(true) {}

std::unique_ptr<Event> Event::WatchReadable(int descriptor) {
  return std::unique_ptr<Event>(new Event(Borrowed{}, descriptor));
}

Event::~Event() {
  if (m_borrowed) return;
  // A waiter woken by a Set may get here while that Set has yet to return from its
  // write; it is a few instructions from done, so giving it the CPU is enough.
  while (m_setters.load(std::memory_order_acquire) != 0) ::sched_yield();
  ::close(m_fd);
}

void Event::Set() {
  // Writing to a borrowed descriptor would send the counter to the socket's peer.
  if (m_borrowed) return;
  m_setters.fetch_add(1, std::memory_order_acq_rel);
  const uint64_t one = 1;
  // The counter only overflows after 2^64 sets; EAGAIN then still leaves it set.
  ssize_t rc;
  do {
    rc = ::write(m_fd, &one, sizeof one);
  } while (rc < 0 && errno == EINTR);
  m_setters.fetch_sub(1, std::memory_order_release);
}

void Event::Reset() {
  if (m_borrowed) return;
  // Without EFD_SEMAPHORE one read drains the whole counter.
  uint64_t value;
  ssize_t rc;
  do {
    rc = ::read(m_fd, &value, sizeof value);
  } while (rc < 0 && errno == EINTR);
}

bool Event::Consume() {
  if (!m_manual) {
    // One read takes every pending Set at once, so an auto-reset event never
    // wakes two waiters; the loser of the race gets EAGAIN.
    uint64_t value;
    ssize_t rc;
    do {
      rc = ::read(m_fd, &value, sizeof value);
    } while (rc < 0 && errno == EINTR);
    if (rc != static_cast<ssize_t>(sizeof value)) return false;
  }
  SyncWithSetters();
  return true;
}

bool Event::Wait(uint32_t timeoutMs) {
  Event* self = this;
  return WaitForAny(&self, 1, nullptr, timeoutMs) == 0;
}

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up so that poll never returns
// before it; 0 once it has passed.
int RemainingMs(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

}  // namespace

uint32_t WaitForAny(Event* const* events, size_t count, Event* message, uint32_t timeoutMs) {
  if (count > kMaximumWaitEvents || (count > 0 && events == nullptr)) {
    errno = EINVAL;
    return kWaitFailed;
  }
  pollfd fds[kMaximumWaitEvents + 1];
  for (size_t i = 0; i < count; ++i) {
    if (events[i] == nullptr) {
      errno = EINVAL;
      return kWaitFailed;
    }
    fds[i] = {events[i]->m_fd, POLLIN, 0};
  }
  const size_t total = count + (message ? 1 : 0);
  if (message) fds[count] = {message->m_fd, POLLIN, 0};

  // Without a time-out, or with none left, there is no deadline to read the clock for.
  const bool infinite = timeoutMs == kInfinite;
  const bool bounded = !infinite && timeoutMs != 0;
  const auto deadline = bounded ? Clock::now() + std::chrono::milliseconds(timeoutMs) : Clock::time_point();
  for (;;) {
    const int pollMs = infinite ? -1 : (bounded ? RemainingMs(deadline) : 0);
    const int rc = ::poll(fds, total, pollMs);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return kWaitFailed;
    }
    if (rc > 0) {
      for (size_t i = 0; i < total; ++i) {
        // A socket that hung up or failed is signalled: its owner's read finds out why.
        if (i < count && events[i]->m_borrowed && (fds[i].revents & (POLLHUP | POLLERR)) &&
            !(fds[i].revents & POLLNVAL)) {
          fds[i].revents |= POLLIN;
          continue;
        }
        if (fds[i].revents & (POLLERR | POLLNVAL)) {
          errno = EBADF;
          return kWaitFailed;
        }
      }
      // Lowest index first; an auto-reset event another waiter took in the
      // meantime is passed over, and the wait goes on if none is left.
      for (size_t i = 0; i < count; ++i) {
        if ((fds[i].revents & POLLIN) && events[i]->Consume()) return static_cast<uint32_t>(i);
      }
      if (message && (fds[count].revents & POLLIN)) {
        message->SyncWithSetters();
        return static_cast<uint32_t>(count);
      }
    }
    if (!infinite && pollMs == 0) return kWaitTimeout;
  }
}

uint32_t WaitForMultiple(Event* const* events, size_t count, uint32_t timeoutMs) {
  return WaitForAny(events, count, nullptr, timeoutMs);
}

uint32_t WaitForMultipleOrMessage(Event* const* events, size_t count, uint32_t timeoutMs) {
  const std::shared_ptr<Event> message = ThreadMessageEvent();
  return WaitForAny(events, count, message.get(), timeoutMs);
}

std::shared_ptr<Event> ThreadMessageEvent() {
  thread_local const std::shared_ptr<Event> event =
      std::make_shared<Event>(Event::Mode::ManualReset);
  return event;
}

}  // namespace Platform
