#pragma once
// The lock that keeps the writers of one file apart, in this process and in others:
// flock on the file "<file>.lock" beside it, made on first use and left there. Writers
// take it exclusive, readers that need a stable view shared. The kernel lets it go when
// its holder closes it or dies, so a writer that was killed never blocks the next.
// A path that is a symbolic link is followed first: the lock is that of the file it leads
// to, so that writers reaching one file through different links keep each other out.
#include <cstdint>
#include <string>

#include "Platform/Files/FileDescriptor.h"
#include "Platform/Threads/Event.h"

namespace Platform {

// flock(2) of `fd` with `operation` (LOCK_SH, LOCK_EX or LOCK_UN, with LOCK_NB or
// without), tried again when a signal interrupts it: 0 or the errno value.
[[nodiscard]] int Flock(int fd, int operation);

// flock of an open file, waiting at most `timeoutMs` (kInfinite: without limit) while
// another holder keeps it. 0, ETIMEDOUT when the wait ran out, or the errno value of the
// failed lock. flock has no time-out of its own, and trying again now and then would let
// a holder that keeps taking the lock back starve the waiter: a lock that is not free at
// once is waited for by a blocking flock, granted in turn, on a thread of its own and on
// a description of the file of its own (reopened through /proc, else through `path`, the
// name the file was opened by); once granted, `file` becomes that description. A wait
// that runs out leaves `file` as it was, not locked, and its thread lets the lock go as
// soon as it gets it. Until then that thread stays blocked, and every later wait of the
// process for the same lock in the same mode joins it rather than starting another, so a
// holder that never lets go costs the process one thread and one descriptor per lock and
// mode, however often it is waited for.
[[nodiscard]] int LockWithin(FileDescriptor& file, bool exclusive, uint32_t timeoutMs, const std::string& path = {});

// Whether a bounded wait of this process for the lock of the file `path` leads to ran
// out, in either mode, with no caller waiting in it any more, and its flock is still
// blocked: the holder that wait met has not let go since. False when no such wait is
// left, a caller still waits in it, its flock was granted (its thread then holds the
// lock for a moment before letting it go), or the lock file cannot be found.
[[nodiscard]] bool LockWaitStillBlocked(const std::string& path);

class FileLock {
 public:
  enum class Mode { Shared, Exclusive };

  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock of the file `path` leads to (FinalLinkTarget), waiting at most
  // `timeoutMs` while another holder keeps it; held until this object goes. A lock file
  // made here gets mode 0600 when `privateFile`, else 0644, so that every user who may
  // read the file can lock it too. 0, ETIMEDOUT when the wait ran out, or the errno value
  // of the failed link, open or lock. A target that is a folder (EISDIR) or any other kind
  // of file than a regular one (ENXIO) is refused before a lock file is made beside it;
  // Target() names it then too. So is anything but a regular file at "<file>.lock" (a
  // folder: EISDIR; a FIFO, device, socket or link: ENXIO), which is never opened.
  [[nodiscard]] int Acquire(const std::string& path, Mode mode, bool privateFile, uint32_t timeoutMs = kInfinite);

  // The file the lock guards: the path given to Acquire with its links followed (empty
  // when they could not be). A writer replaces this file, not the link, so that the lock
  // and the file agree.
  const std::string& Target() const { return m_target; }

 private:
  FileDescriptor m_file;  // closing it lets the lock go
  std::string m_target;
};

}  // namespace Platform
