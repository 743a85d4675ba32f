#pragma once
// A lock shared by every process of this user under one name: flock on a file named
// after it in the runtime folder. The kernel lets a lock go when its holder's
// descriptor closes, also when the holder dies. Two NamedLock objects of the same name
// exclude each other within one process too.
#include <cstdint>
#include <string>

#include "Platform/Files/FileDescriptor.h"

namespace Platform {

class NamedLock {
 public:
  enum class Result { Acquired, Timeout, Failed };

  // Opens (creating, mode 0600) "<runtime folder>/<name>". Names hold only A-Z, a-z,
  // 0-9, "_" and "-" (at most 200); any other name, or a file that cannot be opened,
  // leaves the lock invalid: every attempt then fails.
  explicit NamedLock(const std::string& name);
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  bool IsValid() const { return m_file.IsOpen(); }
  // The lock's file (the folder that failed when the runtime folder cannot be had, the
  // name itself when it is refused) and why the lock is invalid or the last Lock failed:
  // the errno value of the open or the lock, EINVAL for a refused name.
  const std::string& Path() const { return m_path; }
  int Error() const { return m_error; }

  // Waits at most timeoutMs for the lock (kInfinite of Event.h: no limit).
  [[nodiscard]] Result Lock(uint32_t timeoutMs);
  // Takes the lock when it is free; never waits.
  [[nodiscard]] bool TryLock();
  void Unlock();

 private:
  FileDescriptor m_file;  // closing it lets the lock go
  std::string m_path;
  int m_error = 0;
};

}  // namespace Platform
