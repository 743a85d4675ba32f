/*
 * Takes messages from a connection one at a time and hands each to the reactor, either until none
 * is pending or until the reply to a given message number has come. The public calls share
 * DispatchOne, which also marks the awaited entry a message answers. A reaction may itself wait
 * for a reply, so m_awaited works as a stack of waits in which the newest entry for a number
 * counts.
 */
#include "CorvexLib/Messages/KMessageEventHandler.h"

#include <memory>

#include "BasicLib/KLogger.h"
#include "CorvexLib/Messages/KMessage.h"
#include "CorvexLib/Net/KNetObject.h"
#include "ObjectLib/KErrorSite.h"
#include "Platform/Threads/Clock.h"

namespace {

constexpr int32_t kLocation = KMessageEventHandler::kClassNumber * 100;
constexpr int32_t kReactToAllPendingEventsName = 17000;
constexpr int32_t kReactToPendingEventName = 17001;
constexpr int32_t kWaitForReplyName = 17002;
constexpr std::size_t kInitialRoom = 10;

void LogEntry(int32_t operation, const void* object) {
  KLogger::Log(KLogger::Instance(), KLogger::kTimingPoint, 0, 0, kLocation, operation, object);
}

int64_t ElapsedMs(int64_t start) {
  // Multiplying first keeps the fraction of a second: at 10,000,000 ticks per second, 25,000 ticks
  // give 2 ms, not 0.
  return (Platform::PerformanceCounter() - start) * 1000 / Platform::PerformanceFrequency();
}

}  // namespace

KMessageEventHandler::KMessageEventHandler(KMessageReactor* reactor, KNetObject* connection)
    : m_reactor(reactor), m_connection(connection) {
  static const bool registered = [] {
    KLogger* logger = KLogger::Instance();
    KLogger::RegisterName(logger, 17000, "KMessageEventHandler");
    KLogger::RegisterName(logger, 17001, "ReactToPendingEvent()");
    KLogger::RegisterName(logger, 17002, "WaitForReply()");
    return true;
  }();
  (void)registered;
  m_awaited.reserve(kInitialRoom);
  KLogger::Log(KLogger::Instance(), KLogger::kConstruction, 0, 0, kLocation, 0, this);
}

KMessageEventHandler::~KMessageEventHandler() {
  KLogger::Log(KLogger::Instance(), KLogger::kDestruction, 0, 0, kLocation, 0, this);
}

int KMessageEventHandler::WaitForReply(uint16_t messageNumber, uint32_t timeoutMs) {
  LogEntry(kWaitForReplyName, this);
  // Entered before the first dispatch, since a reply is marked only if its entry is already there.
  // Each return below removes the entry first.
  m_awaited.push_back({messageNumber, false});
  const int64_t start = Platform::PerformanceCounter();
  for (;;) {
    bool dispatched = false;
    if (DispatchOne(&dispatched) != 0) {
      RemoveNewest(messageNumber);
      return KSetErrorTraced(kErrorWaitForReply, kClassNumber, __LINE__, this);
    }
    // The reply may have been dispatched here or by a pass nested in a reaction.
    const Awaited* own = FindNewest(messageNumber);
    const bool replied = own != nullptr && own->replied;
    const int64_t elapsed = ElapsedMs(start);
    const bool timeUp = elapsed > static_cast<int64_t>(timeoutMs);
    if (replied || timeUp) {
      RemoveNewest(messageNumber);
      // A reply seen only after the limit counts as a timeout. With a limit of 100 ms, 100 elapsed
      // is still in time and 101 is not.
      if (replied && !timeUp) return 0;
      return KSetRootErrorTraced(kErrorTimeout, kClassNumber, __LINE__, this);
    }
    // Nothing was there: sleep until the connection has something, at most until the
    // time is up (one millisecond past the limit, which the test above wants exceeded).
    if (!dispatched) m_idleWait.Wait({m_connection}, static_cast<uint32_t>(timeoutMs - elapsed + 1));
  }
}

int KMessageEventHandler::ReactToPendingEvent() {
  LogEntry(kReactToPendingEventName, this);
  bool dispatched = false;
  if (DispatchOne(&dispatched) != 0) return KSetErrorTraced(kErrorReactToPendingEvent, kClassNumber, __LINE__, this);
  return dispatched ? 0 : kNothingPending;
}

int KMessageEventHandler::ReactToAllPendingEvents() {
  LogEntry(kReactToAllPendingEventsName, this);
  for (;;) {
    // The first failure ends the loop and leaves later messages on the connection; messages that
    // arrive meanwhile are taken too.
    const int result = ReactToPendingEvent();
    if (result == kNothingPending) return 0;
    if (result != 0) return KSetErrorTraced(kErrorReactToAllPendingEvents, kClassNumber, __LINE__, this);
  }
}

int KMessageEventHandler::DispatchOne(bool* dispatched) {
  *dispatched = false;
  KMessage* received = nullptr;
  const int result = m_connection->Receive(&received);
  // Takes ownership before the result is tested, so the message is freed on each way out. The
  // reactor's pointer is valid only during React.
  std::unique_ptr<KMessage> message(received);
  if (result != 0) return result;
  if (message == nullptr) return 0;
  *dispatched = true;
  // Marked before React, because a wait nested in the reaction can grow m_awaited and move its
  // entries, which would leave this pointer dangling.
  if (Awaited* entry = FindNewest(message->GetReplyToNumber()); entry != nullptr) entry->replied = true;
  return m_reactor->React(message.get());
}

KMessageEventHandler::Awaited* KMessageEventHandler::FindNewest(uint16_t number) {
  for (auto entry = m_awaited.rbegin(); entry != m_awaited.rend(); ++entry)
    if (entry->messageNumber == number) return &*entry;
  return nullptr;
}

void KMessageEventHandler::RemoveNewest(uint16_t number) {
  for (auto entry = m_awaited.rbegin(); entry != m_awaited.rend(); ++entry) {
    if (entry->messageNumber == number) {
      // A reverse iterator's base() lies one place further on, so the step comes first: for the
      // last of 3 entries base() is index 3, and next(entry).base() is index 2.
      m_awaited.erase(std::next(entry).base());
      return;
    }
  }
}
