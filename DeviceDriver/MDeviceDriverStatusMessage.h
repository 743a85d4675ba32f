#pragma once
// The "Status message thread": sends the queued status texts to the client and, after
// every 1000 ms without any event, an empty text as a heartbeat. The first send that
// fails after a delivered one makes the driver schedule its own shutdown.
#include <atomic>

#include "ThreadLib/MEngineThread.h"
#include "BasicLib/MString.h"
#include "ThreadLib/MThreadSafeFifo.h"

class IDeviceDriverEventSender;
class MDeviceDriver;

class MDeviceDriverStatusMessage : private MEngineThread {
 public:
  static constexpr uint32_t kHeartbeatMs = 1000;

  // Starts the thread and returns once it runs; raises when it cannot be started.
  // Nothing is owned.
  MDeviceDriverStatusMessage(IThreadErrorHandler* errorHandler, IDeviceDriverEventSender* sender,
                             MDeviceDriver* driver);
  ~MDeviceDriverStatusMessage() override;

  // The engine thread's identity, for naming it in the diagnostics registry.
  const void* GetThreadObject() const { return static_cast<const MEngineThread*>(this); }

 private:
  void ThreadFunction() override;
  void ProcessMessage();
  void SendMessageHelper(const MString& text);

  IDeviceDriverEventSender* m_sender;
  MDeviceDriver* m_driver;
  MThreadSafeFifo<MString> m_queue;
  // Whether the last send was delivered. Kept per thread: one driver's client must
  // never arm another driver's shutdown.
  std::atomic<bool> m_delivered{false};
};
