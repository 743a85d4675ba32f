#include "Platform/Files/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileIo.h"

namespace Platform {

int Flock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

namespace {

// Which lock a wait is for: the locked file and the mode.
struct WaitKey {
  dev_t device;
  ino_t inode;
  bool exclusive;
  bool operator<(const WaitKey& other) const {
    if (device != other.device) return device < other.device;
    if (inode != other.inode) return inode < other.inode;
    return exclusive < other.exclusive;
  }
};

// One blocking flock on a thread of its own, shared by every caller of this process that
// waits for the same lock meanwhile. Guarded by the table's mutex.
struct PendingLock {
  std::condition_variable granted;
  bool done = false;
  int error = 0;
  size_t callers = 0;  // callers waiting for it now; none left: the lock is let go
  FileDescriptor own;  // the waiter's description of the file, handed to one caller
  // Set as soon as the flock returned, before the mutex is taken: from then on the lock
  // a caller finds held may be the waiter's own, about to go to a caller or be let go.
  std::atomic<bool> returned{false};
};

// The waits whose flock has not returned yet, at most one per lock. A wait that runs out
// leaves its flock blocked until the holder lets go, maybe never: the next wait for the
// same lock joins it instead of starting another, so a holder that hangs costs one
// thread and one descriptor per lock, not one per call. Never destroyed: a waiter may
// still run at exit.
struct PendingLocks {
  std::mutex mutex;
  std::map<WaitKey, std::shared_ptr<PendingLock>> waits;
  pid_t process = 0;  // whose waits they are: a child made by fork has none of their threads
};

PendingLocks& ThePendingLocks() {
  static PendingLocks* const table = new PendingLocks;
  return *table;
}

// A description of `file` of its own (not a duplicate, which would share the caller's
// lock), so that a lock granted after every caller gave up never lands on a caller's
// file: reopened through /proc, else through `path` when that still names the same file.
int OwnDescription(const FileDescriptor& file, const std::string& path, const struct stat& identity,
                   FileDescriptor& own) {
  const std::string self = "/proc/self/fd/" + std::to_string(file.Get());
  own = FileDescriptor(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
  if (own.IsOpen()) return 0;
  const int error = errno;
  if (path.empty()) return error;
  own = FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!own.IsOpen()) return errno;
  struct stat st{};
  if (::fstat(own.Get(), &st) != 0) return errno;
  if (st.st_dev != identity.st_dev || st.st_ino != identity.st_ino) {
    own = FileDescriptor();
    return ESTALE;  // the path names another file now: its lock is no longer this one
  }
  return 0;
}

// Starts the thread that waits for the lock on `pending->own`.
int StartWaiter(const WaitKey& key, const std::shared_ptr<PendingLock>& pending, int operation) {
  try {
    std::thread([key, pending, operation] {
      const int error = Flock(pending->own.Get(), operation);
      pending->returned.store(true);
      FileDescriptor unwanted;
      PendingLocks& table = ThePendingLocks();
      {
        std::lock_guard<std::mutex> guard(table.mutex);
        pending->done = true;
        pending->error = error;
        const auto found = table.waits.find(key);
        if (found != table.waits.end() && found->second == pending) table.waits.erase(found);
        if (pending->callers == 0) unwanted = std::move(pending->own);
        pending->granted.notify_all();
      }
      // Closing it lets go a lock nobody waits for any more.
    }).detach();
  } catch (const std::system_error& failed) {
    return failed.code().value() != 0 ? failed.code().value() : EAGAIN;
  }
  return 0;
}

// Whether the kernel lists a flock held through the description `fd`: its fdinfo names the
// locks a description holds, never one it still waits for. The flag a waiter sets once its
// flock returned comes a moment after the grant, and a waiter kept off the processor in
// that moment would pass for one still blocked while it is the holder. False when the
// fdinfo cannot be read.
bool DescriptionHoldsFlock(int fd) {
  const std::string info = "/proc/self/fdinfo/" + std::to_string(fd);
  const FileDescriptor file(::open(info.c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  if (!file.IsOpen() || ReadWholeFile(file, text) != 0) return false;
  for (size_t at = text.find("lock:"); at != std::string::npos; at = text.find("lock:", at + 1)) {
    if ((at == 0 || text[at - 1] == '\n') && text.find("FLOCK", at) < text.find('\n', at)) return true;
  }
  return false;
}

}  // namespace

int LockWithin(FileDescriptor& file, bool exclusive, uint32_t timeoutMs, const std::string& path) {
  const int operation = exclusive ? LOCK_EX : LOCK_SH;
  if (timeoutMs == kInfinite) return Flock(file.Get(), operation);
  const int first = Flock(file.Get(), operation | LOCK_NB);
  if (first != EWOULDBLOCK) return first;
  if (timeoutMs == 0) return ETIMEDOUT;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  struct stat identity{};
  if (::fstat(file.Get(), &identity) != 0) return errno;
  const WaitKey key{identity.st_dev, identity.st_ino, exclusive};

  PendingLocks& table = ThePendingLocks();
  std::unique_lock<std::mutex> guard(table.mutex);
  if (table.process != ::getpid()) {
    // Waits inherited from the parent have no thread here that could ever end them, and
    // their descriptors here would keep a lock the parent's waiter got from going.
    for (auto& [ignored, pending] : table.waits) (void)pending->own.Close();
    table.waits.clear();
    table.process = ::getpid();
  }
  for (;;) {
    std::shared_ptr<PendingLock>& slot = table.waits[key];
    if (slot == nullptr) {
      auto pending = std::make_shared<PendingLock>();
      int error = OwnDescription(file, path, identity, pending->own);
      if (error == 0) error = StartWaiter(key, pending, operation);
      if (error != 0) {
        table.waits.erase(key);
        return error;
      }
      slot = pending;
    }
    const std::shared_ptr<PendingLock> pending = slot;
    ++pending->callers;
    const bool done = pending->granted.wait_until(guard, deadline, [&] { return pending->done; });
    --pending->callers;
    if (!done) return ETIMEDOUT;  // the last caller to give up leaves the lock to be let go
    if (pending->error != 0) return pending->error;
    if (pending->own.IsOpen()) {
      file = std::move(pending->own);
      return 0;
    }
    // Another caller of this process took that grant: the lock is not free yet, or is
    // free again, so try again until the time is up.
    guard.unlock();
    const int again = Flock(file.Get(), operation | LOCK_NB);
    guard.lock();
    if (again != EWOULDBLOCK) return again;
    if (std::chrono::steady_clock::now() >= deadline) return ETIMEDOUT;
  }
}

bool LockWaitStillBlocked(const std::string& path) {
  std::string target;
  if (FinalLinkTarget(path, target) != 0) return false;
  struct stat lockFile{};
  if (::stat((target + ".lock").c_str(), &lockFile) != 0) return false;
  PendingLocks& table = ThePendingLocks();
  std::lock_guard<std::mutex> guard(table.mutex);
  if (table.process != ::getpid()) return false;
  for (const bool exclusive : {false, true}) {
    const auto found = table.waits.find(WaitKey{lockFile.st_dev, lockFile.st_ino, exclusive});
    // A wait another caller is still in is no wait that ran out: a new caller joins it.
    const PendingLock* pending = found != table.waits.end() ? found->second.get() : nullptr;
    if (pending != nullptr && pending->callers == 0 && !pending->done && !pending->returned.load() &&
        !DescriptionHoldsFlock(pending->own.Get())) {
      return true;
    }
  }
  return false;
}

int FileLock::Acquire(const std::string& path, Mode mode, bool privateFile, uint32_t timeoutMs) {
  m_file = FileDescriptor();
  if (const int error = FinalLinkTarget(path, m_target); error != 0) {
    m_target.clear();
    return error;
  }
  // The lock of something that is no regular file would be made beside a device or
  // FIFO (as root, in /dev); the file itself could never be replaced anyway.
  if (const int error = RegularFileOrNothing(m_target); error != 0) return error;
  const std::string lockFile = m_target + ".lock";
  // The lock file's name can be taken by something planted there as well: a FIFO would
  // hold the open without a bound, a device would be opened. Neither is ever opened, and
  // what opens must be a regular file.
  if (const int error = RegularFileOrNothing(lockFile); error != 0) return error;
  // flock needs no write access, so a lock file of another user can be locked as well.
  m_file = FileDescriptor(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                                 privateFile ? 0600 : 0644));
  if (!m_file.IsOpen()) return errno;
  if (const int kind = RegularFileError(m_file); kind != 0) {
    m_file = FileDescriptor();
    return kind;
  }
  const int error = LockWithin(m_file, mode == Mode::Exclusive, timeoutMs, lockFile);
  if (error != 0) m_file = FileDescriptor();
  return error;
}

}  // namespace Platform
