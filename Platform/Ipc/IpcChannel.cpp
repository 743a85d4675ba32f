#include "Platform/Ipc/IpcChannel.h"

#include <fcntl.h>
#include <mqueue.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "Platform/Files/FileLock.h"
#include "Platform/Files/Folders.h"
#include "Platform/Text/PlainName.h"

namespace Platform {
namespace {

constexpr long kQueueDepth = 8;  // at most 10 for unprivileged users
// Two processes making the same channel at the same moment may each find the other's
// queue in the middle of being made; they try again this often before giving up, the
// one whose queue was taken away after a short pause of a random length, so that the
// other can lock its own queue meanwhile instead of both taking each other's again.
constexpr int kCreateAttempts = 8;
constexpr mqd_t kNoQueue = static_cast<mqd_t>(-1);

// Turns the queue's readability into the data-ready event. The event is set when a
// record waits; the watcher then sleeps until the reader has found the queue empty
// (and reset the event), so that it never spins on a queue that is being drained.
class Watcher {
 public:
  explicit Watcher(mqd_t queue) : m_queue(queue) {
    m_thread = std::thread([this] { Run(); });
  }
  ~Watcher() {
    m_stop.Set();
    m_thread.join();
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  Event* DataReady() { return &m_dataReady; }

  // Called by the reader when the queue was found empty.
  void NoteEmpty() {
    m_dataReady.Reset();
    m_drained.Set();
  }

 private:
  void Run() {
    for (;;) {
      pollfd fds[2] = {{m_queue, POLLIN, 0}, {m_stop.Descriptor(), POLLIN, 0}};
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents & (POLLERR | POLLNVAL)) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      m_dataReady.Set();
      Event* events[2] = {&m_stop, &m_drained};
      if (WaitForMultiple(events, 2, kInfinite) != 1) return;
    }
  }

  mqd_t m_queue;
  Event m_dataReady{Event::Mode::ManualReset};
  Event m_drained{Event::Mode::AutoReset};
  Event m_stop{Event::Mode::ManualReset};
  std::thread m_thread;
};

// A descriptor held free while a queue is made, for the check of its name that follows:
// a maker short of descriptors fails before its queue exists, instead of leaving the
// queue under the name for want of a descriptor to check it with.
class SpareDescriptor {
 public:
  SpareDescriptor() : m_fd(::eventfd(0, EFD_CLOEXEC)) {}
  explicit SpareDescriptor(std::nullptr_t) : m_fd(-1) {}
  ~SpareDescriptor() { Release(); }
  SpareDescriptor(const SpareDescriptor&) = delete;
  SpareDescriptor& operator=(const SpareDescriptor&) = delete;

  bool Held() const { return m_fd >= 0; }
  void Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  // Hands the descriptor over to a holder of its own.
  void MoveTo(SpareDescriptor& other) {
    other.Release();
    other.m_fd = m_fd;
    m_fd = -1;
  }

 private:
  int m_fd;
};

struct Channel {
  mqd_t queue = kNoQueue;
  bool own = false;
  std::string queueName;
  std::unique_ptr<Watcher> watcher;
  // An own channel's descriptor kept free for the check of its name when it closes, so
  // that a close while descriptors are short still removes the name.
  SpareDescriptor spare{nullptr};

  ~Channel() {
    watcher.reset();
    if (queue != kNoQueue) ::mq_close(queue);
  }
};

std::mutex gTableLock;
std::map<uint32_t, std::shared_ptr<Channel>> gTable;
uint32_t gNextHandle = 1;

std::shared_ptr<Channel> Find(uint32_t handle) {
  std::lock_guard<std::mutex> lock(gTableLock);
  const auto found = gTable.find(handle);
  return found != gTable.end() ? found->second : nullptr;
}

uint32_t Enter(std::shared_ptr<Channel> channel) {
  std::lock_guard<std::mutex> lock(gTableLock);
  uint32_t handle = gNextHandle++;
  if (handle == kIpcInvalidHandle || handle == 0) {
    gNextHandle = 2;
    handle = 1;
  }
  gTable[handle] = std::move(channel);
  return handle;
}

// Only this user's queues, closed to everyone else, are used.
bool IsPrivateQueue(mqd_t queue) {
  struct stat status{};
  if (::fstat(queue, &status) != 0) return false;
  return status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// A short, stable tag of the data root (FNV-1a), or "" without one.
std::string RootTag() {
  const std::string root = DataRootSetting();
  if (root.empty()) return root;
  uint64_t hash = 14695981039346656037ull;
  for (const char ch : root) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 1099511628211ull;
  }
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
  return tag;
}

// The owner's lock: 0, EWOULDBLOCK while another holds it, or the errno of the failure.
int TryLockQueue(mqd_t queue) { return Flock(queue, LOCK_EX | LOCK_NB); }

// Whether the name still leads to this queue: 0 when it does, ENOENT when it leads
// nowhere or to another queue, else the errno of a check that could not be made (the
// name is opened once more, which takes a descriptor).
int32_t NameLeadsTo(mqd_t queue, const std::string& queueName) {
  const mqd_t current = ::mq_open(queueName.c_str(), O_RDONLY | O_NONBLOCK);
  if (current == kNoQueue) return errno;
  struct stat ours{}, named{};
  int32_t result = 0;
  if (::fstat(queue, &ours) != 0 || ::fstat(current, &named) != 0)
    result = errno;
  else if (ours.st_ino != named.st_ino || ours.st_dev != named.st_dev)
    result = ENOENT;
  ::mq_close(current);
  return result;
}

// Removes the queue of the name when its owner has ended (or never took it): 0 when the
// name may be made again, EADDRINUSE while its owner lives, else the errno of the
// failure. Whoever holds a queue's lock is the only one to remove it, so the queue the
// name leads to cannot change while it is checked and removed.
int32_t RemoveLeftover(const std::string& queueName) {
  const mqd_t existing = ::mq_open(queueName.c_str(), O_RDONLY | O_NONBLOCK);
  if (existing == kNoQueue) return errno == ENOENT ? 0 : errno;
  int32_t result = TryLockQueue(existing);
  if (result == EWOULDBLOCK) {
    result = EADDRINUSE;
  } else if (result == 0) {
    const int32_t named = NameLeadsTo(existing, queueName);
    if (named == 0 && ::mq_unlink(queueName.c_str()) != 0 && errno != ENOENT) {
      // The sticky queue folder only lets us remove our own.
      result = errno;
    } else if (named != 0 && named != ENOENT) {
      result = named;
    }
  }
  ::mq_close(existing);
  return result;
}

// The pause after a round whose new queue another maker took away: random, so that two
// makers fall out of step, and longer with every round (at most a few milliseconds).
void PauseBeforeNextRound(int attempt) {
  thread_local std::minstd_rand random(static_cast<unsigned>(::getpid()) ^
                                       static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int> microseconds(50, 500 * (attempt + 1));
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
}

}  // namespace

std::string IpcQueueName(std::string_view channelName) {
  if (!IsPlainName(channelName, kIpcMaximumNameLength)) return std::string();
  std::string name = "/localiser-" + std::to_string(::geteuid()) + "-";
  const std::string tag = RootTag();
  if (!tag.empty()) name += tag + "-";
  name.append(channelName);
  return name;
}

int32_t IpcInitialize() { return 0; }

int32_t IpcCreateChannel(std::string_view name, uint32_t* handle) {
  if (handle == nullptr) return EINVAL;
  *handle = kIpcInvalidHandle;
  const std::string queueName = IpcQueueName(name);
  if (queueName.empty()) return EINVAL;

  // Made before the queue, so that a shortage of memory later leaves no queue open.
  auto channel = std::make_shared<Channel>();
  channel->own = true;
  channel->queueName = queueName;
  mq_attr attributes{};
  attributes.mq_maxmsg = kQueueDepth;
  attributes.mq_msgsize = static_cast<long>(kIpcRecordSize);
  const int flags = O_RDONLY | O_CREAT | O_EXCL | O_NONBLOCK;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    SpareDescriptor spare;
    if (!spare.Held()) return errno;
    const mqd_t queue = ::mq_open(queueName.c_str(), flags, 0600, &attributes);
    if (queue == kNoQueue) {
      if (errno != EEXIST) return errno;
      spare.Release();
      const int32_t removed = RemoveLeftover(queueName);
      if (removed != 0) return removed;
      continue;
    }
    // Ours once locked and still under the name: a process that met the name between its
    // making and its locking may have taken it for a leftover and removed it.
    const int locked = TryLockQueue(queue);
    spare.Release();
    const int32_t named = locked == 0 ? NameLeadsTo(queue, queueName) : ENOENT;
    if (locked == 0 && named == 0) {
      SpareDescriptor kept;
      if (!kept.Held()) {
        // Without a descriptor for the check of its name at its close, the channel could
        // not be closed cleanly: it is not made.
        const int32_t error = errno;
        ::mq_unlink(queueName.c_str());
        ::mq_close(queue);
        return error;
      }
      // From here the channel owns the queue: a shortage of memory while it is entered
      // closes it, and its name is a leftover the next maker replaces.
      channel->queue = queue;
      kept.MoveTo(channel->spare);
      *handle = Enter(std::move(channel));
      return 0;
    }
    if (locked != 0 && locked != EWOULDBLOCK) {
      // Giving up: the queue just made must not stay under the name as a leftover.
      if (NameLeadsTo(queue, queueName) == 0) ::mq_unlink(queueName.c_str());
      ::mq_close(queue);
      return locked;
    }
    ::mq_close(queue);
    // A check that could not be made (another thread took the spare descriptor) is the
    // failure; the queue, if still under the name, is a leftover the next maker replaces.
    if (named != 0 && named != ENOENT) return named;
    if (attempt + 1 < kCreateAttempts) PauseBeforeNextRound(attempt);
  }
  return EADDRINUSE;
}

int32_t IpcOpenChannel(std::string_view name, uint32_t* handle) {
  if (handle == nullptr) return EINVAL;
  *handle = kIpcInvalidHandle;
  const std::string queueName = IpcQueueName(name);
  if (queueName.empty()) return EINVAL;
  // Made before the queue is opened, so that a shortage of memory leaves nothing open.
  auto channel = std::make_shared<Channel>();
  channel->queueName = queueName;
  channel->queue = ::mq_open(queueName.c_str(), O_WRONLY | O_NONBLOCK);
  if (channel->queue == kNoQueue) return errno;
  if (!IsPrivateQueue(channel->queue)) return EACCES;
  *handle = Enter(std::move(channel));
  return 0;
}

int32_t IpcCloseChannel(uint32_t handle) {
  std::shared_ptr<Channel> channel;
  {
    std::lock_guard<std::mutex> lock(gTableLock);
    const auto found = gTable.find(handle);
    if (found == gTable.end()) return EBADF;
    channel = std::move(found->second);
    gTable.erase(found);
  }
  // Removed while its lock is held, so the name cannot lead to anyone else's queue by
  // then; the lock goes when the last user of the channel closes the queue. The check
  // takes the descriptor the channel kept free for it.
  if (!channel->own) return 0;
  channel->spare.Release();
  const int32_t named = NameLeadsTo(channel->queue, channel->queueName);
  if (named == 0) ::mq_unlink(channel->queueName.c_str());
  return named == ENOENT ? 0 : named;
}

int32_t IpcGetDataReadyEvent(uint32_t handle, Event** event) {
  if (event == nullptr) return EINVAL;
  *event = nullptr;
  std::lock_guard<std::mutex> lock(gTableLock);
  const auto found = gTable.find(handle);
  if (found == gTable.end()) return EBADF;
  Channel& channel = *found->second;
  if (!channel.own) return EBADF;
  try {
    if (channel.watcher == nullptr) channel.watcher = std::make_unique<Watcher>(channel.queue);
  } catch (const std::system_error& error) {
    return error.code().value() != 0 ? error.code().value() : EAGAIN;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  *event = channel.watcher->DataReady();
  return 0;
}

int32_t IpcGetNumberOfMessages(uint32_t handle, uint32_t* count) {
  if (count == nullptr) return EINVAL;
  *count = 0;
  const std::shared_ptr<Channel> channel = Find(handle);
  if (channel == nullptr || !channel->own) return EBADF;
  mq_attr attributes{};
  if (::mq_getattr(channel->queue, &attributes) != 0) return errno;
  *count = static_cast<uint32_t>(attributes.mq_curmsgs);
  if (*count == 0 && channel->watcher != nullptr) channel->watcher->NoteEmpty();
  return 0;
}

int32_t IpcReadChannel(void* buffer, size_t bufferSize, uint32_t handle, uint32_t* recordSize) {
  if (recordSize != nullptr) *recordSize = 0;
  if (buffer == nullptr || bufferSize < kIpcRecordSize) return EINVAL;
  const std::shared_ptr<Channel> channel = Find(handle);
  if (channel == nullptr || !channel->own) return EBADF;
  char* bytes = static_cast<char*>(buffer);
  ssize_t received;
  do {
    received = ::mq_receive(channel->queue, bytes, kIpcRecordSize, nullptr);
  } while (received < 0 && errno == EINTR);
  const int error = received < 0 ? errno : 0;
  mq_attr attributes{};
  if (channel->watcher != nullptr && ::mq_getattr(channel->queue, &attributes) == 0 && attributes.mq_curmsgs == 0)
    channel->watcher->NoteEmpty();
  if (error != 0) return error;
  if (received < 4) {
    // Not a record of ours: nothing usable in it.
    std::memset(bytes, 0, bufferSize);
    return EBADMSG;
  }
  // No byte of an earlier, longer record may remain behind the data.
  std::memset(bytes + received, 0, bufferSize - static_cast<size_t>(received));
  if (recordSize != nullptr) *recordSize = static_cast<uint32_t>(received);
  return 0;
}

int32_t IpcWriteChannel(uint32_t handle, const void* data, size_t size, uint32_t code) {
  if (size > kIpcMaximumData) return EMSGSIZE;
  if (size > 0 && data == nullptr) return EINVAL;
  const std::shared_ptr<Channel> channel = Find(handle);
  if (channel == nullptr || channel->own) return EBADF;
  char record[kIpcRecordSize];
  for (int i = 0; i < 4; ++i) record[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
  if (size > 0) std::memcpy(record + 4, data, size);
  int result;
  do {
    result = ::mq_send(channel->queue, record, size + 4, 0);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

}  // namespace Platform
