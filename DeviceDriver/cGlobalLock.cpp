/*
 * Makes a claim on a device exclusive with two named locks per driver class. The state lock is
 * held for as long as the claim lasts, the guard lock only while the state lock is being taken or
 * given back. Claim and Release keep m_owned in step with the state lock, so repeating either
 * changes nothing.
 */
#include "DeviceDriver/cGlobalLock.h"

#include "Platform/Threads/Event.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MError.h"
#include "Platform/Ipc/NamedLock.h"
#include "Platform/Text/Utf.h"

namespace {

// The name buffer holds 260 characters, the last one the terminator.
constexpr int32_t kMaximumNameLength = 259;

// Cuts at the end, so the prefix stays whole and guard and state names remain distinct. The guard
// prefix has 27 characters, which leaves 232 for the class name.
MString LockName(const char16_t* prefix, const MString& driverClassName) {
  MString name(prefix);
  name += driverClassName;
  return name.GetLength() > kMaximumNameLength ? name.Left(kMaximumNameLength) : name;
}

std::unique_ptr<Platform::NamedLock> MakeLock(const MString& name) {
  return std::make_unique<Platform::NamedLock>(Platform::Utf16ToUtf8(name.Str()));
}

}  // namespace

MString cGlobalLock::GuardName(const MString& driverClassName) {
  return LockName(u"__cGlobalLock_access_guard_", driverClassName);
}

MString cGlobalLock::StateName(const MString& driverClassName) {
  return LockName(u"__cGlobalLock_state_", driverClassName);
}

cGlobalLock::cGlobalLock(const MString& driverClassName)
    : m_driverClassName(driverClassName),
      m_guard(MakeLock(GuardName(driverClassName))),
      m_state(MakeLock(StateName(driverClassName))) {}

// Closing the state lock's descriptor lets the lock go, as the death of the process would.
cGlobalLock::~cGlobalLock() {
  m_state.reset();
  m_guard.reset();
}

void cGlobalLock::RaiseLockFile(MDiagnosticsLocation& location, const void* driver, const Platform::NamedLock& lock) {
  RaiseFileError(location, driver, __LINE__, u"OpenLockFile", MString(Platform::Utf8ToUtf16(lock.Path())),
                 lock.Error(), Platform::kErrorAccessDenied);
}

void cGlobalLock::Claim(MDiagnosticsLocation& location, const void* driver) {
  if (m_owned) return;
  // A folder the user has mended since lets the locks be made now.
  if (!m_guard->IsValid()) m_guard = MakeLock(GuardName(m_driverClassName));
  if (!m_state->IsValid()) m_state = MakeLock(StateName(m_driverClassName));
  if (!m_guard->IsValid()) RaiseLockFile(location, driver, *m_guard);
  if (!m_state->IsValid()) RaiseLockFile(location, driver, *m_state);
  const Platform::NamedLock::Result guard = m_guard->Lock(kGuardTimeoutMs);
  if (guard == Platform::NamedLock::Result::Failed) RaiseLockFile(location, driver, *m_guard);
  if (guard == Platform::NamedLock::Result::Acquired) {
    // TryLock does not wait for the holder, so the guard is given back at once whether or not the
    // claim succeeded.
    if (m_state->TryLock()) m_owned = true;
    m_guard->Unlock();
  }
  if (!m_owned) RaiseRootError(location, driver, __LINE__, u"DriverInUse");
}

void cGlobalLock::Release() {
  if (!m_owned) return;
  // Waits without limit, yet goes on when the guard fails: the state lock must be given back in
  // any case.
  const bool guarded = m_guard->Lock(Platform::kInfinite) == Platform::NamedLock::Result::Acquired;
  m_state->Unlock();
  m_owned = false;
  if (guarded) m_guard->Unlock();
}
