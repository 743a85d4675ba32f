#pragma once
// Lets one driver object of a kind use its device at a time, across this user's
// processes: claimed when the driver connects, released when it disconnects.
#include <memory>

#include "BasicLib/MString.h"
#include "ThreadLib/NonCopyable.h"

class MDiagnosticsLocation;

namespace Platform {
class NamedLock;
}

class cGlobalLock : private Orvane::Utilities::NonCopyable {
 public:
  // The longest wait for the guard of the test-and-set.
  static constexpr uint32_t kGuardTimeoutMs = 5000;

  // driverClassName: the concrete driver's class name ("MOcmmDriver"). Locks whose files
  // cannot be made are made again by the next Claim; nothing is raised here.
  explicit cGlobalLock(const MString& driverClassName);
  ~cGlobalLock();

  // Raises, with the given location (the driver's ConnectToDevice) and the driver as
  // object, "DriverInUse" when another object holds the lock or the guard stayed busy for
  // kGuardTimeoutMs, and "OpenLockFile" ("fileName", "winErrorCode") when a lock's file
  // cannot be created or opened (or locked), so that a read-only or missing runtime
  // folder is not taken for another user of the device. Claiming again keeps the claim.
  void Claim(MDiagnosticsLocation& location, const void* driver);
  // Lets the lock go when this object holds it.
  void Release();

  bool IsOwned() const { return m_owned; }

  // "__cGlobalLock_access_guard_<class>" and "__cGlobalLock_state_<class>", cut to 259
  // characters.
  static MString GuardName(const MString& driverClassName);
  static MString StateName(const MString& driverClassName);

 private:
  // Raises "OpenLockFile" for a lock that is not usable.
  [[noreturn]] static void RaiseLockFile(MDiagnosticsLocation& location, const void* driver,
                                         const Platform::NamedLock& lock);

  MString m_driverClassName;
  std::unique_ptr<Platform::NamedLock> m_guard;
  std::unique_ptr<Platform::NamedLock> m_state;
  bool m_owned = false;
};
