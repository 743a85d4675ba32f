/*
 * Carries requests to the Corvex server through a client object and hands what the server reports
 * to registered handlers. HandleEvents is the pump: during a pass the client calls back the On...
 * methods, which settle the waiting request or walk a handler list. Request queues a message and
 * repeats that pump until a result, a failure or the time limit ends the wait. New handlers wait
 * in pending lists and removed cycle handlers leave a null slot, until an outermost pass merges
 * and cleans up. m_dispatching marks the times when the active lists must keep their length.
 */
#include "CorvexLib/Client/CorvexTCPConnection.h"

#include <algorithm>

#include "BasicLib/KLogger.h"
#include "CorvexLib/Net/KNetObject.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorSite.h"

namespace {

// RegisterNames counts ids up from here, so the trace constants below fit only while this is
// 153700.
constexpr int32_t kLocation = CorvexTCPConnection::kClassNumber * 100;

void Trace(int32_t traceId, int32_t value, const void* object) {
  KLogger::Log(KLogger::Instance(), KLogger::kTimingPoint, value, 0, kLocation, traceId, object);
}

void RegisterNames() {
  static const bool registered = [] {
    KLogger* logger = KLogger::Instance();
    // Position decides the id: "Connect()" is entry 1 and gets kLocation + 1,
    // "SetSettingsSynchronously()" is entry 31. A name put in the middle would shift the ones
    // after it away from their constants.
    const char* const names[] = {"CorvexTCPConnection",
                                 "Connect()",
                                 "Disconnect()",
                                 "RegisterStateChangeHandler()",
                                 "UnregisterStateChangeHandler()",
                                 "RegisterCycleHandler()",
                                 "UnregisterCycleHandler()",
                                 "SubscribeToOutputChannelGroup()",
                                 "UnsubscribeFromOutputChannelGroup()",
                                 "StartMeasurement()",
                                 "StopMeasurement()",
                                 "Trigger()",
                                 "Resume()",
                                 "GetSettings()",
                                 "SetSettings()",
                                 "OnCorvexStateChange()",
                                 "OnCycle()",
                                 "OnError()",
                                 "OnResult()",
                                 "OnResultDocument()",
                                 "MergeHandlerLists()",
                                 "CleanUpHandlerLists()",
                                 "OnSettingsChanged()",
                                 "RegisterSettingsChangeHandler()",
                                 "UnregisterSettingsChangeHandler()",
                                 "OnButtonEvent()",
                                 "RegisterButtonEventHandler()",
                                 "UnregisterButtonEventHandler()",
                                 "OnHardwareConfigChanged()",
                                 "RegisterHardwareConfigChangeHandler()",
                                 "UnregisterHardwareConfigChangeHandler()",
                                 "SetSettingsSynchronously()"};
    uint32_t id = kLocation;
    for (const char* name : names) KLogger::RegisterName(logger, id++, name);
    return true;
  }();
  (void)registered;
}

constexpr int32_t kConnectName = 153701;
constexpr int32_t kDisconnectName = 153702;
constexpr int32_t kRegisterStateChangeName = 153703;
constexpr int32_t kRegisterCycleName = 153705;
constexpr int32_t kUnregisterCycleName = 153706;
constexpr int32_t kSubscribeName = 153707;
constexpr int32_t kUnsubscribeName = 153708;
constexpr int32_t kGetSettingsName = 153713;
constexpr int32_t kSetSettingsName = 153714;
constexpr int32_t kOnStateChangeName = 153715;
constexpr int32_t kOnCycleName = 153716;
constexpr int32_t kOnErrorName = 153717;
constexpr int32_t kOnResultName = 153718;
constexpr int32_t kMergeName = 153720;
constexpr int32_t kCleanUpName = 153721;
constexpr int32_t kOnSettingsChangedName = 153722;
constexpr int32_t kRegisterSettingsName = 153723;
constexpr int32_t kOnButtonEventName = 153725;
constexpr int32_t kRegisterButtonName = 153726;
constexpr int32_t kOnHardwareName = 153728;
constexpr int32_t kRegisterHardwareName = 153729;

// Saves the dispatching flag, sets it, and restores it on every exit.
class DispatchingScope {
 public:
  // m_saved must copy the flag before the body sets it. In a nested scope it holds true, so
  // leaving the inner scope does not release lists that the outer one still walks.
  explicit DispatchingScope(bool& flag) : m_flag(flag), m_saved(flag) { flag = true; }
  ~DispatchingScope() { m_flag = m_saved; }
  DispatchingScope(const DispatchingScope&) = delete;
  DispatchingScope& operator=(const DispatchingScope&) = delete;

 private:
  bool& m_flag;
  bool m_saved;
};

template <typename Handler>
bool Contains(const std::vector<Handler*>& list, Handler* handler) {
  return std::find(list.begin(), list.end(), handler) != list.end();
}

template <typename Handler>
void EraseNulls(std::vector<Handler*>& list) {
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

}  // namespace

// What differs between the requests that wait for a result. A null queue means the settings
// message; failedResultReported decides whether a non-zero result makes the call fail or is only
// logged.
struct CorvexTCPConnection::RequestKind {
  int32_t traceId;
  int (CorvexTCPConnectionClient::*queue)(uint16_t);
  uint32_t limitMs;
  int32_t failure;
  int32_t timeout;
  bool failedResultReported;
};

namespace {
// SetSettingsSynchronously queues through QueueSetSettings, which also takes the settings.
constexpr uint32_t kStartStopLimitMs = 20000;
constexpr uint32_t kOtherLimitMs = 10000;
}  // namespace

CorvexTCPConnection::CorvexTCPConnection(const ClientIdentity& identity, CorvexErrorHandler* errorHandler)
    : m_client(std::make_unique<CorvexTCPConnectionClient>(this)), m_errorHandler(errorHandler), m_identity(identity) {
  RegisterNames();
  KLogger::Log(KLogger::Instance(), KLogger::kConstruction, 0, 0, kLocation, 0, this);
}

CorvexTCPConnection::~CorvexTCPConnection() {
  // The client holds a pointer to this object, so it goes first, while the handler lists and the
  // request state still exist.
  m_client.reset();
  KLogger::Log(KLogger::Instance(), KLogger::kDestruction, 0, 0, kLocation, 0, this);
}

int CorvexTCPConnection::Connect(const std::string& serverAddress) {
  Trace(kConnectName, 0, this);
  // A request left waiting in an earlier session must not be settled by a result of the new one.
  m_requestPending = false;
  m_pendingRequestId = 0;
  if (m_client->ConnectToServer(serverAddress, &m_identity) != 0)
    return KSetErrorTraced(kErrorConnect, kClassNumber, __LINE__, this);
  return 0;
}

int CorvexTCPConnection::Disconnect() {
  Trace(kDisconnectName, 0, this);
  const int result = m_client->DisconnectFromServer();
  m_requestPending = false;
  m_pendingRequestId = 0;
  if (result != 0) return KSetErrorTraced(kErrorDisconnect, kClassNumber, __LINE__, this);
  return 0;
}

int CorvexTCPConnection::HandleEvents() {
  // Handlers registered since the last pass join before the client is pumped, so they get this
  // pass's events. A pass started from inside a handler leaves the lists alone, since an outer
  // Dispatch is walking one.
  if (!m_dispatching) MergeHandlerLists();
  // A failed pass returns without cleaning up; nulled slots then wait for a later pass, and
  // Dispatch skips them.
  if (m_client->HandleEvents() != 0) return KSetErrorTraced(kErrorHandleEvents, kClassNumber, __LINE__, this);
  if (!m_dispatching && CleanUpHandlerLists() != 0)
    return KSetErrorTraced(kErrorHandleEvents, kClassNumber, __LINE__, this);
  return 0;
}

int CorvexTCPConnection::GetSettings(CorvexSettings& out) {
  Trace(kGetSettingsName, 0, this);
  ++m_nextRequestId;
  if (m_client->GetSettings(out) != 0) return KSetErrorTraced(kErrorGetSettings, kClassNumber, __LINE__, this);
  return 0;
}

int CorvexTCPConnection::SetSettings(const CorvexSettings& settings) {
  Trace(kSetSettingsName, 0, this);
  // Not waited for: 0 says only that the message was queued, not that the server accepted the
  // settings.
  if (m_client->QueueSetSettings(settings, 0) != 0)
    return KSetErrorTraced(kErrorSetSettings, kClassNumber, __LINE__, this);
  return 0;
}

int CorvexTCPConnection::StartMeasurement() {
  static constexpr RequestKind kind{153709, &CorvexTCPConnectionClient::QueueStart, kStartStopLimitMs,
                                    kErrorStart, kErrorStartTimeout, true};
  return Request(kind, nullptr);
}

int CorvexTCPConnection::StopMeasurement() {
  // A non-zero result from the server is logged and the call still returns 0, unlike for a start;
  // a time-out or a lost connection is an error for both.
  static constexpr RequestKind kind{153710, &CorvexTCPConnectionClient::QueueStop, kStartStopLimitMs,
                                    kErrorStop, kErrorStopTimeout, false};
  return Request(kind, nullptr);
}

int CorvexTCPConnection::Trigger() {
  static constexpr RequestKind kind{153711, &CorvexTCPConnectionClient::QueueTrigger, kOtherLimitMs,
                                    kErrorTrigger, kErrorTriggerTimeout, false};
  return Request(kind, nullptr);
}

int CorvexTCPConnection::Resume() {
  static constexpr RequestKind kind{153712, &CorvexTCPConnectionClient::QueueResume, kOtherLimitMs,
                                    kErrorResume, kErrorResumeTimeout, true};
  return Request(kind, nullptr);
}

int CorvexTCPConnection::SetSettingsSynchronously(const CorvexSettings& settings) {
  static constexpr RequestKind kind{153731, nullptr, kOtherLimitMs, kErrorSetSettingsSynchronously,
                                    kErrorSetSettingsSynchronouslyTimeout, true};
  return Request(kind, &settings);
}

// Sends one message and pumps events until it is settled. Other events are dispatched meanwhile,
// so handlers run inside this call. A good result returns 0, and so does a failed one that the
// kind only logs; a time-out or a failed pass puts the kind's code on the error chain.
int CorvexTCPConnection::Request(const RequestKind& kind, const CorvexSettings* settings) {
  Trace(kind.traceId, m_nextRequestId, this);
  const KErrorChainMark mark;
  if (m_client->IsDisconnectRequested()) {
    // Said during an earlier reply wait: a pass that is the outermost ends the session
    // now, as a lost connection; below a running pass the request fails unsent.
    if (HandleEvents() != 0) return KSetErrorTraced(kind.failure, kClassNumber, __LINE__, this);
    return FailAfterDisconnect(kind);
  }
  const uint16_t id = m_nextRequestId++;
  // The null test also guards the dereference: settings is null for every kind that has a queue
  // method.
  const int queued = kind.queue != nullptr ? (m_client.get()->*kind.queue)(id) : m_client->QueueSetSettings(*settings, id);
  if (queued != 0) return KSetErrorTraced(kind.failure, kClassNumber, __LINE__, this);

  m_pendingRequestId = id;
  m_requestPending = true;
  m_resultReceived = false;
  m_requestStopwatch.Start();
  while (m_requestPending) {
    if (HandleEvents() != 0) {
      // Every failing exit from the loop clears the flag, so that a result that comes later is
      // logged by OnResult instead of settling a request that has already returned.
      m_requestPending = false;
      return KSetErrorTraced(kind.failure, kClassNumber, __LINE__, this);
    }
    // The flag is tested again because the same pass may have brought both the result and the
    // notice of disconnection; then the result counts.
    if (m_requestPending && m_client->IsDisconnectRequested()) {
      m_requestPending = false;
      return FailAfterDisconnect(kind);
    }
    // Tested after the pump: a result that comes in the pass that passes the limit
    // still ends the request as a time-out.
    const uint32_t elapsed = static_cast<uint32_t>(m_requestStopwatch.GetElapsedMs());
    // Exactly the limit is still in time: at 10000 of 10000 ms one more wait of at most 1 ms
    // follows, and 10001 ends it. After this test elapsed is at most the limit, so the subtraction
    // below cannot wrap; at 9990 ms it gives 11.
    if (elapsed > kind.limitMs) {
      m_requestPending = false;
      return KSetRootErrorTraced(kind.timeout, kClassNumber, __LINE__, this);
    }
    // Until either connection has something for the next pass, at most until the
    // limit is passed.
    if (m_requestPending) m_client->WaitUntilReadable(kind.limitMs - elapsed + 1);
  }
  if (!m_resultReceived || m_resultCode == 0) return 0;
  if (kind.failedResultReported) {
    // The pass went on after the result: a frame it dismissed put back the chain from
    // before the pass. The caller must see the server's reason (a refusal it retries).
    m_resultChain.PutBack();
    return KSetErrorTraced(kind.failure, kClassNumber, __LINE__, this);
  }
  // Stop and trigger go on after a failed result; the server's chain still goes to the
  // log so that the failure is not lost, and leaves the thread's chain as it was.
  for (const int32_t code : m_resultChain.Codes()) KTraceDismissedError(code, kClassNumber, __LINE__, this);
  mark.Dismiss(kind.failure, kClassNumber, __LINE__, this);
  return 0;
}

int CorvexTCPConnection::FailAfterDisconnect(const RequestKind& kind) {
  // The server said it disconnects, in a pass below one still running (the outermost
  // ends the session when it ends): it answers nothing more, so the request ends now
  // instead of waiting out its limit, failed as by the server closing.
  KSetRootErrorTraced(KNetObjectEthernet::kErrorPeerClosed, kClassNumber, __LINE__, this);
  return KSetErrorTraced(kind.failure, kClassNumber, __LINE__, this);
}

int CorvexTCPConnection::OnResult(uint16_t requestId, uint32_t code) {
  Trace(kOnResultName, requestId, this);
  // A result nobody waits for is only logged: the pass goes on with the chain as it was.
  if (!m_requestPending) {
    KTraceDismissedError(kErrorNoPendingRequest, kClassNumber, __LINE__, this);
    return 0;
  }
  // Can happen after a time-out: request 12 gave up, 13 is waiting, and the result of 12 arrives.
  // It is logged and 13 goes on waiting.
  if (requestId != m_pendingRequestId) {
    KTraceDismissedError(kErrorUnexpectedResult, kClassNumber, __LINE__, this);
    return 0;
  }
  m_requestPending = false;
  m_resultReceived = true;
  m_resultCode = code;
  KeepResultChain();
  return 0;
}

int CorvexTCPConnection::OnError() {
  Trace(kOnErrorName, 0, this);
  const KErrorHandler* chain = KErrorHandler::GetInstance();
  m_resultReceived = true;
  // The first chain entry stands for the error; with an empty chain the code is 0 and
  // KeepResultChain keeps nothing.
  m_resultCode = chain->GetEntryCount() > 0 ? static_cast<uint32_t>(chain->GetCode(0)) : 0;
  KeepResultChain();
  // A waiting Request gets the error through the stored code and chain, so the handler is told
  // only when nobody waits. The test must come before the flag is cleared below.
  if (!m_requestPending && m_errorHandler != nullptr) m_errorHandler->OnError();
  m_requestPending = false;
  return 0;
}

void CorvexTCPConnection::KeepResultChain() {
  m_resultChain.Clear();
  if (m_resultCode != 0) m_resultChain.Take();
}

// A new handler stays in the pending list until an outermost pass merges it, so a duplicate has to
// be looked for in both lists.
template <typename Handler>
int CorvexTCPConnection::Register(Lists<Handler>& lists, Handler* handler, int32_t code, int32_t traceId) {
  Trace(traceId, 0, this);
  if (Contains(lists.active, handler) || Contains(lists.pending, handler))
    return KSetRootErrorTraced(code, kClassNumber, __LINE__, this);
  lists.pending.push_back(handler);
  return 0;
}

int CorvexTCPConnection::RegisterSettingsChangeHandler(CorvexSettingsChangeHandler* handler) {
  return Register(m_settingsHandlers, handler, kErrorSettingsHandlerRegistered, kRegisterSettingsName);
}

int CorvexTCPConnection::RegisterHardwareConfigChangeHandler(CorvexHardwareConfigChangeHandler* handler) {
  return Register(m_hardwareHandlers, handler, kErrorHardwareHandlerRegistered, kRegisterHardwareName);
}

int CorvexTCPConnection::RegisterButtonEventHandler(CorvexButtonEventHandler* handler) {
  return Register(m_buttonHandlers, handler, kErrorButtonHandlerRegistered, kRegisterButtonName);
}

int CorvexTCPConnection::RegisterStateChangeHandler(CorvexStateChangeHandler* handler) {
  Trace(kRegisterStateChangeName, 0, this);
  // No search for duplicates here: a handler registered twice is called twice for each change.
  m_stateHandlers.pending.push_back(handler);
  return 0;
}

int CorvexTCPConnection::RegisterCycleHandler(int32_t group, CorvexCycleHandler* handler) {
  Trace(kRegisterCycleName, group, this);
  // While this is set, no pass can merge or clean up the lists, so the reference to the active
  // list below stays valid even if events are handled during the subscription.
  DispatchingScope scope(m_dispatching);
  std::vector<CorvexCycleHandler*>& active = m_cycleHandlers[group];
  if (Contains(active, handler)) return KSetRootErrorTraced(kErrorCycleHandlerRegistered, kClassNumber, __LINE__, this);
  // Subscribes while the group has no active entry. On failure the handler has not been stored
  // yet, so nothing has to be undone; the empty list made by the lookup above goes in a later
  // cleanup.
  if (active.empty() && m_client->SubscribeToOutputChannelGroup(static_cast<uint32_t>(group)) != 0)
    return KSetErrorTraced(kErrorRegisterCycleHandler, kClassNumber, __LINE__, this);
  std::vector<CorvexCycleHandler*>& pending = m_pendingCycleHandlers[group];
  if (Contains(pending, handler))
    return KSetRootErrorTraced(kErrorCycleHandlerRegistered, kClassNumber, __LINE__, this);
  pending.push_back(handler);
  return 0;
}

int CorvexTCPConnection::UnregisterCycleHandler(int32_t group, CorvexCycleHandler* handler) {
  Trace(kUnregisterCycleName, group, this);
  DispatchingScope scope(m_dispatching);
  for (CycleMap* map : {&m_cycleHandlers, &m_pendingCycleHandlers}) {
    const auto found = map->find(group);
    if (found == map->end()) continue;
    const auto entry = std::find(found->second.begin(), found->second.end(), handler);
    // Nulled, not erased: a Dispatch may be walking this list by index, and erasing would make it
    // skip the next handler. CleanUpHandlerLists removes the slot and then sees whether the group
    // became empty.
    if (entry != found->second.end()) {
      *entry = nullptr;
      return 0;
    }
  }
  return KSetRootErrorTraced(kErrorCycleHandlerNotFound, kClassNumber, __LINE__, this);
}

int CorvexTCPConnection::SubscribeToOutputChannelGroup(int32_t group) {
  Trace(kSubscribeName, group, this);
  if (m_client->SubscribeToOutputChannelGroup(static_cast<uint32_t>(group)) != 0)
    return KSetErrorTraced(kErrorSubscribe, kClassNumber, __LINE__, this);
  return 0;
}

int CorvexTCPConnection::UnsubscribeFromOutputChannelGroup(int32_t group) {
  Trace(kUnsubscribeName, group, this);
  if (m_client->UnsubscribeFromOutputChannelGroup(static_cast<uint32_t>(group)) != 0)
    return KSetErrorTraced(kErrorUnsubscribe, kClassNumber, __LINE__, this);
  return 0;
}

void CorvexTCPConnection::MergeHandlerLists() {
  if (m_dispatching) return;
  Trace(kMergeName, 0, this);
  const auto merge = [](auto& lists) {
    lists.active.insert(lists.active.end(), lists.pending.begin(), lists.pending.end());
    lists.pending.clear();
  };
  merge(m_stateHandlers);
  merge(m_settingsHandlers);
  merge(m_buttonHandlers);
  merge(m_hardwareHandlers);
  for (auto& [group, pending] : m_pendingCycleHandlers) {
    // A group stays in the pending map after its list is emptied; without this test the lookup
    // below would create an empty active list for it.
    if (pending.empty()) continue;
    std::vector<CorvexCycleHandler*>& active = m_cycleHandlers[group];
    // New cycle handlers go in front, unlike the other kinds: active A, B with pending C becomes
    // C, A, B.
    active.insert(active.begin(), pending.begin(), pending.end());
    active.erase(std::unique(active.begin(), active.end()), active.end());
    pending.clear();
  }
}

int CorvexTCPConnection::CleanUpHandlerLists() {
  if (m_dispatching) return 0;
  Trace(kCleanUpName, 0, this);
  EraseNulls(m_stateHandlers.active);
  EraseNulls(m_settingsHandlers.active);
  EraseNulls(m_buttonHandlers.active);
  EraseNulls(m_hardwareHandlers.active);
  bool unsubscribeFailed = false;
  for (auto& [group, active] : m_cycleHandlers) {
    // Tells a group that lost its last handler from one whose list was empty all along. The second
    // kind arises when a group's first handler is registered during a pass: it is still pending,
    // and its subscription must stay.
    const std::size_t before = active.size();
    EraseNulls(active);
    // One failure does not stop the loop, so the other groups are still unsubscribed; it is
    // reported at the end.
    if (active.empty() && before != 0 && UnsubscribeFromOutputChannelGroup(group) != 0) unsubscribeFailed = true;
  }
  // Done after the loop, because erasing an entry while the range-for stands on it would
  // invalidate its iterator.
  std::erase_if(m_cycleHandlers, [](const auto& entry) { return entry.second.empty(); });
  if (unsubscribeFailed) return KSetErrorTraced(kErrorCleanUp, kClassNumber, __LINE__, this);
  return 0;
}

template <typename Handler, typename Call>
void CorvexTCPConnection::Dispatch(const std::vector<Handler*>& active, Call call) {
  DispatchingScope scope(m_dispatching);
  // Indexed: the list keeps its length during the walk, and entries nulled by a handler
  // are skipped.
  for (std::size_t i = 0; i < active.size(); ++i)
    if (active[i] != nullptr) call(active[i]);
}

int CorvexTCPConnection::OnCorvexStateChange(uint32_t state) {
  Trace(kOnStateChangeName, static_cast<int32_t>(state), this);
  Dispatch(m_stateHandlers.active, [state](CorvexStateChangeHandler* h) { h->OnStateChange(state); });
  return 0;
}

int CorvexTCPConnection::OnSettingsChanged(const CorvexSettings& settings) {
  Trace(kOnSettingsChangedName, 0, this);
  Dispatch(m_settingsHandlers.active, [&settings](CorvexSettingsChangeHandler* h) { h->OnSettingsChange(settings); });
  return 0;
}

int CorvexTCPConnection::OnHardwareConfigChanged(const CorvexHardwareConfiguration& configuration) {
  Trace(kOnHardwareName, 0, this);
  Dispatch(m_hardwareHandlers.active,
           [&configuration](CorvexHardwareConfigChangeHandler* h) { h->OnHardwareConfigurationChanged(configuration); });
  return 0;
}

int CorvexTCPConnection::OnButtonEvent(uint32_t event) {
  Trace(kOnButtonEventName, static_cast<int32_t>(event), this);
  Dispatch(m_buttonHandlers.active, [event](CorvexButtonEventHandler* h) { h->OnButtonEvent(event); });
  return 0;
}

int CorvexTCPConnection::OnCycle(uint32_t group, KMessageCorvexServer2CorvexClient_cycle::Values values) {
  Trace(kOnCycleName, static_cast<int32_t>(group), this);
  // Uses find instead of [], so that an event for a group without handlers does not create an
  // empty list. An event for a group whose handlers are all still pending is dropped too.
  const auto found = m_cycleHandlers.find(static_cast<int32_t>(group));
  if (found != m_cycleHandlers.end())
    Dispatch(found->second, [group, &values](CorvexCycleHandler* h) { h->OnCycle(group, values); });
  return 0;
}
