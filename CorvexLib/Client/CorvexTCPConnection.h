#pragma once
// CorvexTCPConnection: what the communication engine drives the measuring server
// through. On top of its client it keeps
// - handler lists for what the server reports on its own (state, settings, hardware
//   configuration, buttons, cycles per output channel group), which handlers may
//   change while they are being called;
// - synchronous requests: a queued command with a request id, then pumping until the
//   server's result for that id or a time-out;
// - the routing of spontaneous server errors: to the waiting request, else to the
//   error handler.
//
// List changes: a registration goes to a pending list, merged into the active one at
// the start of the next outermost HandleEvents; an unregistration nulls the entry at
// once (the handler is never called again and may be deleted as soon as the call
// returns), and the outermost pass erases it at its end. So a list being walked never
// changes length. Handlers are held by bare pointer, never owned or deleted.
//
// One request is tracked at a time: a request started from a handler during another's
// wait takes it over, and both end with its outcome.
//
// No locks: one thread at a time, the one every handler runs on.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CorvexLib/Client/CorvexHandlers.h"
#include "CorvexLib/Client/CorvexTCPConnectionClient.h"
#include "CorvexLib/Connector/ClientIdentity.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/Timing/KStopwatch.h"

class CorvexTCPConnection {
 public:
  static constexpr int32_t kClassNumber = 1537;
  static constexpr int32_t kErrorHandleEvents = 153700;
  static constexpr int32_t kErrorConnect = 153701;
  static constexpr int32_t kErrorDisconnect = 153702;
  static constexpr int32_t kErrorRegisterCycleHandler = 153705;
  static constexpr int32_t kErrorCycleHandlerRegistered = 153706;
  static constexpr int32_t kErrorCycleHandlerNotFound = 153707;
  static constexpr int32_t kErrorStart = 153708;
  static constexpr int32_t kErrorStartTimeout = 153709;
  static constexpr int32_t kErrorTrigger = 153710;
  static constexpr int32_t kErrorTriggerTimeout = 153711;
  static constexpr int32_t kErrorStop = 153712;
  static constexpr int32_t kErrorStopTimeout = 153713;
  static constexpr int32_t kErrorResume = 153714;
  static constexpr int32_t kErrorResumeTimeout = 153715;
  static constexpr int32_t kErrorGetSettings = 153716;
  static constexpr int32_t kErrorSetSettings = 153718;
  static constexpr int32_t kErrorNoPendingRequest = 153720;
  static constexpr int32_t kErrorUnexpectedResult = 153721;
  static constexpr int32_t kErrorSubscribe = 153724;
  static constexpr int32_t kErrorUnsubscribe = 153725;
  static constexpr int32_t kErrorCleanUp = 153727;
  static constexpr int32_t kErrorSettingsHandlerRegistered = 153728;
  static constexpr int32_t kErrorButtonHandlerRegistered = 153730;
  static constexpr int32_t kErrorHardwareHandlerRegistered = 153732;
  static constexpr int32_t kErrorSetSettingsSynchronously = 153734;
  static constexpr int32_t kErrorSetSettingsSynchronouslyTimeout = 153735;

  // The error handler may be null; it must outlive the connection.
  CorvexTCPConnection(const ClientIdentity& identity, CorvexErrorHandler* errorHandler);
  // Drops the connections without telling the server; calls no handler.
  ~CorvexTCPConnection();
  CorvexTCPConnection(const CorvexTCPConnection&) = delete;
  CorvexTCPConnection& operator=(const CorvexTCPConnection&) = delete;

  // Forgets any waiting request, then the client's ConnectToServer; 153701 appended.
  int Connect(const std::string& serverAddress);
  int Disconnect();
  // Merges (outermost pass only), lets the client dispatch everything received, then
  // cleans up (outermost pass only). 153700 appended to a failure of either.
  int HandleEvents();

  // Advances the request id without using it; 153716 appended.
  int GetSettings(CorvexSettings& out);
  // Request id 0, no wait for the result; 153718 appended.
  int SetSettings(const CorvexSettings& settings);
  int SetSettingsSynchronously(const CorvexSettings& settings);
  // Requests: the command, then pumping until its result. A failed command or pass:
  // the request's code appended. No result in time: the time-out code as a new chain.
  // After the server's disconnect message no result will come. A request that meets it
  // inside a pass that has not acted on it yet is not sent, or its wait ends, with 2111
  // as a new chain and its code appended; the connections stay for the outermost pass
  // to release. One started with no pass running (the message came during a command's
  // reply wait) runs that pass first, which ends the session as a lost connection, and
  // fails with its code appended, unsent.
  // A failed result fails start, resume and synchronous settings, their code appended to
  // the server's chain as the result brought it (also when frames behind it in the same
  // pass were dismissed); stop and trigger return 0 for it and log the server's chain as
  // dismissed, leaving the thread's chain as it was before the request.
  int StartMeasurement();
  int StopMeasurement();
  int Trigger();
  int Resume();

  // The handler already registered (active or pending): its code as a new chain.
  int RegisterSettingsChangeHandler(CorvexSettingsChangeHandler* handler);
  int RegisterHardwareConfigChangeHandler(CorvexHardwareConfigChangeHandler* handler);
  int RegisterButtonEventHandler(CorvexButtonEventHandler* handler);
  int RegisterStateChangeHandler(CorvexStateChangeHandler* handler);
  // Subscribes the group when it has no active handler (a refusal: 153705 appended,
  // nothing registered); the handler already there: 153706 as a new chain.
  int RegisterCycleHandler(int32_t group, CorvexCycleHandler* handler);
  // Not registered for the group: 153707 as a new chain.
  int UnregisterCycleHandler(int32_t group, CorvexCycleHandler* handler);
  int SubscribeToOutputChannelGroup(int32_t group);
  int UnsubscribeFromOutputChannelGroup(int32_t group);

  // Callbacks of the client and the message reactions; each answers 0.
  int OnCorvexStateChange(uint32_t state);
  int OnSettingsChanged(const CorvexSettings& settings);
  int OnHardwareConfigChanged(const CorvexHardwareConfiguration& configuration);
  int OnButtonEvent(uint32_t event);
  // Deletes the values after the group's handlers ran, also when it has none.
  int OnCycle(uint32_t group, KMessageCorvexServer2CorvexClient_cycle::Values values);
  // Ends the pending request with the code; a result for no request or for another id
  // is dropped (153720, 153721 logged as dismissed; the chain stays as it was) and the
  // wait goes on.
  int OnResult(uint16_t requestId, uint32_t code);
  // Ends the pending request with the chain's root code; with none waiting, the error
  // handler gets it.
  int OnError();

  CorvexTCPConnectionClient& GetClient() { return *m_client; }
  uint16_t GetNextRequestId() const { return m_nextRequestId; }
  void SetNextRequestId(uint16_t id) { m_nextRequestId = id; }
  bool IsRequestPending() const { return m_requestPending; }

 private:
  template <typename Handler>
  struct Lists {
    std::vector<Handler*> active;
    std::vector<Handler*> pending;
  };
  using CycleMap = std::map<int32_t, std::vector<CorvexCycleHandler*>>;

  struct RequestKind;
  int Request(const RequestKind& kind, const CorvexSettings* settings);
  // A request met by the server's disconnect message: 2111 as a new chain, the
  // request's failure appended. Nothing is released.
  int FailAfterDisconnect(const RequestKind& kind);
  // The chain that ended the request with a failure (the server's, with the reaction's
  // code): the request raises from it, or logs it when it goes on after one, whatever
  // the rest of the pass then did to the thread's chain.
  void KeepResultChain();
  void MergeHandlerLists();
  int CleanUpHandlerLists();
  template <typename Handler>
  int Register(Lists<Handler>& lists, Handler* handler, int32_t code, int32_t traceId);
  template <typename Handler, typename Call>
  void Dispatch(const std::vector<Handler*>& active, Call call);

  std::unique_ptr<CorvexTCPConnectionClient> m_client;
  bool m_dispatching = false;
  CorvexErrorHandler* m_errorHandler;
  Lists<CorvexStateChangeHandler> m_stateHandlers;
  Lists<CorvexSettingsChangeHandler> m_settingsHandlers;
  Lists<CorvexButtonEventHandler> m_buttonHandlers;
  Lists<CorvexHardwareConfigChangeHandler> m_hardwareHandlers;
  CycleMap m_cycleHandlers;
  CycleMap m_pendingCycleHandlers;
  uint16_t m_nextRequestId = 0;
  uint16_t m_pendingRequestId = 0;
  bool m_requestPending = false;
  bool m_resultReceived = false;
  uint32_t m_resultCode = 0;
  KErrorChainCopy m_resultChain;
  KStopwatch m_requestStopwatch;
  ClientIdentity m_identity;
};
