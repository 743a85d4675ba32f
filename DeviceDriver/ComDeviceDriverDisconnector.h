#pragma once
// Cutting the COM clients off the driver's COM object, from a thread of its own so
// that the command thread never waits for the clients.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Com/Com.h"
#include "DeviceDriver/IDeviceDriverDisconnector.h"
#include "ThreadLib/MEngineThread.h"

// The object to disconnect, shared by the disconnector and its threads. The object
// does not own it and it holds no reference of the object's (the object owns the
// driver, which owns the disconnector); instead the object revokes it before it goes,
// and a disconnection never runs after that.
class ComDisconnectTarget {
 public:
  explicit ComDisconnectTarget(IUnknown* object) : m_object(object) {}

  // Calls CoDisconnectObject unless revoked; S_OK when revoked. One disconnection runs
  // at a time; one that waits for its turn gives up when the target is revoked.
  HRESULT Disconnect();
  // Waits for a disconnection under way on another thread; none runs afterwards. The
  // object may also go, and revoke, inside its own disconnection.
  void Revoke();

 private:
  std::mutex m_mutex;
  std::condition_variable m_idle;
  IUnknown* m_object;
  // The thread inside CoDisconnectObject; 0 when none.
  uint32_t m_busyThread = 0;
};

// The "COM shutdown thread": one disconnection, then it ends.
class MComShutdownThread : public MEngineThread {
 public:
  // Not started here.
  explicit MComShutdownThread(std::shared_ptr<ComDisconnectTarget> target);
  ~MComShutdownThread() override;

  // Set once the body has returned or raised.
  bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }

 protected:
  void ThreadFunction() override;

 private:
  void Run();

  std::shared_ptr<ComDisconnectTarget> m_target;
  std::atomic<bool> m_finished{false};
};

class ComDeviceDriverDisconnector : public IDeviceDriverDisconnector {
 public:
  explicit ComDeviceDriverDisconnector(IUnknown* object);
  // Waits for the shutdown threads still running, except when it runs on one of them:
  // then none is waited for, and they are reaped once finished by a later Disconnect or
  // destructor of any disconnector.
  ~ComDeviceDriverDisconnector() override;

  // Starts one more COM shutdown thread and returns once it has reported in, before
  // the disconnection itself. Threads that have finished are reaped first. A thread that
  // cannot be made or started raises an MException (BasicLib/MStandardFailure.h for a
  // shortage of descriptors or memory).
  void Disconnect() override;
  // The COM object calls this before it destroys the driver: a shutdown thread started
  // later does nothing, and one under way is waited for.
  void Revoke();

  // Shutdown threads not yet reaped.
  size_t GetThreadCount();
  // Shutdown threads let go by disconnectors that went on one of them, not yet reaped.
  static size_t GetOrphanCount();

 private:
  void ReapFinished();
  // Takes the thread out of the list; null when it is not there (any more).
  std::unique_ptr<MComShutdownThread> Unlist(const MComShutdownThread* thread);

  std::shared_ptr<ComDisconnectTarget> m_target;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<MComShutdownThread>> m_threads;
};
