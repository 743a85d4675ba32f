#include "ComDeviceDriverDisconnector.h"

#include "ComApartment.h"
#include "MDiagnostics.h"
#include "MDiagnosticsLocation.h"
#include "MError.h"
#include "MErrorCom.h"
#include "MException.h"
#include "ThreadId.h"

namespace {

const char kThreadClassName[] = "MComShutdownThread";

}  // namespace

// ---- ComDisconnectTarget ----

HRESULT ComDisconnectTarget::Disconnect() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_object == nullptr) return S_OK;
  return CoDisconnectObject(m_object, 0);
}

void ComDisconnectTarget::Revoke() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_object = nullptr;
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
  static MDiagnosticsLocation loc(kThreadClassName, "ThreadFunction");
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance())
    registry->RegisterThreadName(u"COM shutdown thread");
  loc.SetObject(this);
  MDiagnosticsScope scope(loc, 0, 0);

  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(initialised)) {
    loc.SetLine(__LINE__);
    MException cause{MErrorCom(initialised)};
    MError error;
    loc.MakeCascadeError(error, u"CoInitialize");
    loc.RaiseCascade(cause, error);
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
  if (FAILED(result)) {
    loc.SetLine(__LINE__);
    MException cause{MErrorCom(result)};
    MError error;
    loc.MakeCascadeError(error, u"Disconnect");
    loc.RaiseCascade(cause, error);
  }
}

// ---- ComDeviceDriverDisconnector ----

ComDeviceDriverDisconnector::ComDeviceDriverDisconnector(IUnknown* object)
    : m_target(std::make_shared<ComDisconnectTarget>(object)) {}

ComDeviceDriverDisconnector::~ComDeviceDriverDisconnector() {
  std::vector<std::unique_ptr<MComShutdownThread>> threads;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    threads.swap(m_threads);
  }
  const uint32_t self = Platform::CurrentThreadId();
  for (auto& thread : threads) {
    // The last reference may go on a shutdown thread while it disconnects: it cannot
    // wait for itself, and it is about to end anyway.
    if (thread->GetThreadId() == self) {
      (void)thread.release();
      continue;
    }
    thread.reset();
  }
}

void ComDeviceDriverDisconnector::Disconnect() {
  ReapFinished();
  auto thread = std::make_unique<MComShutdownThread>(m_target);
  thread->Start();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_threads.push_back(std::move(thread));
}

void ComDeviceDriverDisconnector::Revoke() { m_target->Revoke(); }

size_t ComDeviceDriverDisconnector::GetThreadCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_threads.size();
}

void ComDeviceDriverDisconnector::ReapFinished() {
  std::vector<std::unique_ptr<MComShutdownThread>> finished;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_threads.begin(); it != m_threads.end();) {
      if ((*it)->IsFinished()) {
        finished.push_back(std::move(*it));
        it = m_threads.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joining a finished thread does not wait.
  finished.clear();
}
