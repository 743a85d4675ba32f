#include "DeviceDriver/ComDeviceDriverDisconnector.h"

#include <algorithm>

#include "Platform/Com/ComApartment.h"
#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MErrorCom.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MStandardFailure.h"
#include "Platform/Threads/ThreadId.h"

namespace {

constexpr char kThreadClassName[] = "MComShutdownThread";
constexpr char kDisconnectorClassName[] = "ComDeviceDriverDisconnector";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kThreadClassName);
[[maybe_unused]] const bool g_disconnectorNameRegistered = RegisterClassName(kDisconnectorClassName);

using ThreadList = std::vector<std::unique_ptr<MComShutdownThread>>;

// Shutdown threads let go by a disconnector that went on one of them. The list itself
// is never destroyed, so that no thread is joined during the process's exit.
struct OrphanThreads {
  std::mutex mutex;
  ThreadList threads;
};

OrphanThreads& Orphans() {
  static OrphanThreads* orphans = new OrphanThreads;
  return *orphans;
}

// Moves the finished threads of the list into `finished`.
void TakeFinished(ThreadList& threads, ThreadList& finished) {
  for (auto it = threads.begin(); it != threads.end();) {
    if ((*it)->IsFinished()) {
      finished.push_back(std::move(*it));
      it = threads.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

// ---- ComDisconnectTarget ----

HRESULT ComDisconnectTarget::Disconnect() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_idle.wait(lock, [this] { return m_busyThread == 0 || m_object == nullptr; });
  if (m_object == nullptr) return S_OK;
  IUnknown* object = m_object;
  m_busyThread = Platform::CurrentThreadId();
  lock.unlock();
  // Not under the lock: the object may go, and revoke, inside its own disconnection.
  const HRESULT result = CoDisconnectObject(object, 0);
  lock.lock();
  m_busyThread = 0;
  m_idle.notify_all();
  return result;
}

void ComDisconnectTarget::Revoke() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_object = nullptr;
  // Disconnections waiting for their turn give up.
  m_idle.notify_all();
  if (m_busyThread == Platform::CurrentThreadId()) return;
  m_idle.wait(lock, [this] { return m_busyThread == 0; });
}

// ---- MComShutdownThread ----

MComShutdownThread::MComShutdownThread(std::shared_ptr<ComDisconnectTarget> target)
    : MEngineThread(nullptr), m_target(std::move(target)) {}

MComShutdownThread::~MComShutdownThread() { ForceStop(); }

void MComShutdownThread::ThreadFunction() {
  try {
    Run();
  } catch (...) {
    m_finished.store(true, std::memory_order_release);
    throw;
  }
  m_finished.store(true, std::memory_order_release);
}

void MComShutdownThread::Run() {
  static MDiagnosticsLocation location(kThreadClassName, "ThreadFunction");
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance())
    registry->RegisterThreadName(u"COM shutdown thread");
  MDiagnosticsObjectScope scope(location, this);

  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(initialised)) {
    RaiseCascadeError(location, this, __LINE__, MException(MErrorCom(initialised)), u"CoInitialize");
  }
  HRESULT result = S_OK;
  try {
    SignalThreadStarted();
    result = m_target->Disconnect();
  } catch (...) {
    CoUninitialize();
    throw;
  }
  CoUninitialize();
  if (FAILED(result)) RaiseCascadeError(location, this, __LINE__, MException(MErrorCom(result)), u"Disconnect");
}

// ---- ComDeviceDriverDisconnector ----

ComDeviceDriverDisconnector::ComDeviceDriverDisconnector(IUnknown* object)
    : m_target(std::make_shared<ComDisconnectTarget>(object)) {}

ComDeviceDriverDisconnector::~ComDeviceDriverDisconnector() {
  ThreadList threads;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    threads.swap(m_threads);
  }
  const uint32_t self = Platform::CurrentThreadId();
  const bool onOwnThread = std::any_of(threads.begin(), threads.end(),
                                       [self](const auto& thread) { return thread->GetThreadId() == self; });
  if (!onOwnThread) {
    ReapFinished();
    return;  // `threads` waits for each on the way out
  }
  // The last reference went on a shutdown thread, inside its disconnection: that thread
  // cannot wait for itself, and the others may be waiting for the disconnection to end.
  OrphanThreads& orphans = Orphans();
  std::lock_guard<std::mutex> lock(orphans.mutex);
  for (auto& thread : threads) orphans.threads.push_back(std::move(thread));
}

void ComDeviceDriverDisconnector::Disconnect() {
  static MDiagnosticsLocation location(kDisconnectorClassName, "Disconnect");
  ReapFinished();
  // Runs on the driver's command thread, which handles coded errors only: a thread whose
  // events find no descriptor or memory left must not end the process.
  WithCodedFailures(location, this, __LINE__, [this] {
    auto made = std::make_unique<MComShutdownThread>(m_target);
    MComShutdownThread* const thread = made.get();
    {
      // Listed before it starts: a thread that runs and then finds no place in the list
      // would be destroyed here, its destructor waiting on the clients it disconnects.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_threads.push_back(std::move(made));
    }
    try {
      thread->Start();
    } catch (...) {
      std::unique_ptr<MComShutdownThread> failed = Unlist(thread);
      throw;
    }
  });
}

void ComDeviceDriverDisconnector::Revoke() { m_target->Revoke(); }

size_t ComDeviceDriverDisconnector::GetThreadCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_threads.size();
}

size_t ComDeviceDriverDisconnector::GetOrphanCount() {
  OrphanThreads& orphans = Orphans();
  std::lock_guard<std::mutex> lock(orphans.mutex);
  return orphans.threads.size();
}

std::unique_ptr<MComShutdownThread> ComDeviceDriverDisconnector::Unlist(const MComShutdownThread* thread) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found =
      std::find_if(m_threads.begin(), m_threads.end(), [thread](const auto& listed) { return listed.get() == thread; });
  if (found == m_threads.end()) return nullptr;
  std::unique_ptr<MComShutdownThread> taken = std::move(*found);
  m_threads.erase(found);
  return taken;
}

// Also reaps the finished orphans of every disconnector.
void ComDeviceDriverDisconnector::ReapFinished() {
  ThreadList finished;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    TakeFinished(m_threads, finished);
  }
  {
    OrphanThreads& orphans = Orphans();
    std::lock_guard<std::mutex> lock(orphans.mutex);
    TakeFinished(orphans.threads, finished);
  }
  // Joining a finished thread does not wait.
  finished.clear();
}
