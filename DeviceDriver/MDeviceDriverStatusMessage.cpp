/*
 * Runs a thread that waits on the queue's event, sends each text it takes out, and sends an empty
 * one when the wait times out. Both paths end in SendMessageHelper, which watches for the change
 * from delivered to failed.
 */
#include "DeviceDriver/MDeviceDriverStatusMessage.h"

#include "Platform/Com/ComApartment.h"
#include "DeviceDriver/IDeviceDriverEventSender.h"
#include "BasicLib/MClassNameRegistration.h"
#include "DeviceDriver/MDeviceDriver.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"

namespace {

constexpr char kClassName[] = "MDeviceDriverStatusMessage";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

}  // namespace

MDeviceDriverStatusMessage::MDeviceDriverStatusMessage(IThreadErrorHandler* errorHandler,
                                                       IDeviceDriverEventSender* sender, MDeviceDriver* driver)
    : MEngineThread(errorHandler), m_sender(sender), m_driver(driver) {
  // The event is added before Start, so the thread already knows it at its first wait.
  AddEvent(m_queue.GetEvent(), MakeCallbackFunctor(this, &MDeviceDriverStatusMessage::ProcessMessage));
  Start();
}

MDeviceDriverStatusMessage::~MDeviceDriverStatusMessage() {
  static MDiagnosticsLocation location(kClassName, "~MDeviceDriverStatusMessage");
  // The thread is stopped here, while the queue and the delivery flag it uses still exist; members
  // are destroyed after this body.
  ForceStop(location);
}

void MDeviceDriverStatusMessage::ThreadFunction() {
  static MDiagnosticsLocation location(kClassName, "ThreadFunction");
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance())
    registry->RegisterThreadName(u"Status message thread");
  MDiagnosticsObjectScope scope(location, this);

  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) RaiseRootError(location, this, __LINE__, u"CoInitialize");
  try {
    // Signalled after COM is ready, so a failed initialisation is not reported as a started
    // thread.
    SignalThreadStarted();
    while (!IsStopRequested()) {
      // Any event restarts the 1000 ms.
      if (!WaitForEvents(kHeartbeatMs)) SendMessageHelper(MString());
    }
  } catch (...) {
    // Balances the successful CoInitializeEx on the error path too, before the exception leaves
    // the thread function.
    CoUninitialize();
    throw;
  }
  CoUninitialize();
}

void MDeviceDriverStatusMessage::ProcessMessage() {
  static MDiagnosticsLocation location(kClassName, "ProcessMessage");
  MString text;
  if (!m_queue.Pop(text)) RaiseRootError(location, this, __LINE__, u"NoMessageInFifo");
  SendMessageHelper(text);
}

void MDeviceDriverStatusMessage::SendMessageHelper(const MString& text) {
  if (m_sender->SendStatusMessage(text)) {
    m_delivered.store(true, std::memory_order_relaxed);
  } else if (m_delivered.load(std::memory_order_relaxed)) {
    // Clearing the flag makes this fire once per loss: delivered, failed, failed schedules one
    // shutdown, and failures before the first delivery schedule none.
    m_driver->ScheduleShutdown();
    m_delivered.store(false, std::memory_order_relaxed);
  }
}
