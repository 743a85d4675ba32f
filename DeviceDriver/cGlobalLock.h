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

  // driverClassName: the concrete driver's class name ("MOcmmDriver"). Locks that cannot
  // be made leave the object unable to claim; nothing is raised here.
  explicit cGlobalLock(const MString& driverClassName);
  ~cGlobalLock();

  // Raises "DriverInUse" of the given location (the driver's ConnectToDevice) with the
  // driver as object when another object holds the lock, the guard stayed busy for
  // kGuardTimeoutMs, or the locks could not be made. Claiming again keeps the claim.
  void Claim(MDiagnosticsLocation& location, const void* driver);
  // Lets the lock go when this object holds it.
  void Release();

  bool IsOwned() const { return m_owned; }

  // "__cGlobalLock_access_guard_<class>" and "__cGlobalLock_state_<class>", cut to 259
  // characters.
  static MString GuardName(const MString& driverClassName);
  static MString StateName(const MString& driverClassName);

 private:
  std::unique_ptr<Platform::NamedLock> m_guard;
  std::unique_ptr<Platform::NamedLock> m_state;
  bool m_owned = false;
};
